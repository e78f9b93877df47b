#pragma once
// The shape of the embedded web files: one Brotli stream per built file,
// keyed by the path the page addresses it by, and the hash sources that go
// into the served content security policy.
#include <cstddef>
#include <span>
#include <string_view>

namespace tamboa::assets {

struct AssetEntry {
  std::string_view path;                   // "/index.html", "/_app/version.json"
  std::span<const unsigned char> brotli;   // one raw stream holding the whole file
};

// Entries sorted by path in byte order, keys unique.
struct AssetTable {
  std::span<const AssetEntry> entries;
};

enum class HashKind { script, style };

// "'sha256-<base64>'", as the policy lists it.
struct HashSource {
  HashKind kind = HashKind::script;
  std::string_view source;
};

struct PageHashes {
  std::string_view page;                   // "/settings.html"
  std::span<const HashSource> sources;     // the page's inline scripts
};

struct ScriptHashes {
  std::span<const HashSource> every_page;  // one per script file, sorted
  std::span<const PageHashes> per_page;    // sorted by page
};

}  // namespace tamboa::assets
