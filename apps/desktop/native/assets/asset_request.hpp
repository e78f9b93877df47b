#pragma once
// The answer to a request for the program's own page origin: the file that
// the path names, or the page shell that stands for it, with its content
// type and, for a page, the policy with its script hashes.
#include "desktop/native/assets/asset_table.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::assets {

struct AssetSource {
  const AssetTable& table;
  const ScriptHashes& hashes;
  std::string_view policy;  // the configured content security policy
};

struct AssetResponse {
  std::string resolved;                           // the key that answered, "/connect.html"
  std::string bytes;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // pages only
};

enum class AssetLogLevel { debug, error };
using AssetLog = std::function<void(AssetLogLevel, std::string_view)>;

// `path` is the request URL's path, still percent-encoded. Tries the path,
// then path + ".html", then path + "/index.html", then "/index.html"; each
// step down is logged at debug level. Nothing when even "/index.html" fails.
std::optional<AssetResponse> asset_request(const AssetSource& source, std::string_view path,
                                           const AssetLog& log = {});

// Percent-decoding with invalid UTF-8 replaced by U+FFFD; a "%" not followed
// by two hex digits stays as written.
std::string percent_decode(std::string_view path);

}  // namespace tamboa::assets
