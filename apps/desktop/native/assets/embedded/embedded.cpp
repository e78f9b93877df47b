#include "desktop/native/assets/embedded/embedded.hpp"

namespace tamboa::assets {

namespace embedded_data {
// Written by the generator at build time.
extern const AssetTable table;
extern const ScriptHashes hashes;
}  // namespace embedded_data

const AssetTable& embedded_table() { return embedded_data::table; }
const ScriptHashes& embedded_script_hashes() { return embedded_data::hashes; }

}  // namespace tamboa::assets
