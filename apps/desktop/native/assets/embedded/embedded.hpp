#pragma once
// The web pages built into this program.
#include "desktop/native/assets/asset_table.hpp"

namespace tamboa::assets {

const AssetTable& embedded_table();
const ScriptHashes& embedded_script_hashes();

}  // namespace tamboa::assets
