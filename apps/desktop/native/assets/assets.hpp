#pragma once
// Reading the embedded web files: a file's bytes by exact key, and the hash
// sources a page's policy carries.
#include "desktop/native/assets/asset_table.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::assets {

// The entry whose key is exactly `path`, case included.
const AssetEntry* find(const AssetTable& table, std::string_view path);

// The file's bytes, decompressed anew; nothing for an unknown key and for a
// stream that ends early or is damaged.
std::optional<std::string> get(const AssetTable& table, std::string_view path);

// Every script file's hash source, then the page's own inline-script ones.
std::vector<std::string_view> csp_hashes(const ScriptHashes& hashes, std::string_view page);

}  // namespace tamboa::assets
