/*
 * Picks a content type in two passes, first by the leading bytes, then by the last extension in
 * the file name, and falls back to the generic binary type. The bytes win, so a PNG stored as
 * /a.txt is served as image/png. Extension matching is case-sensitive.
 */
#include "desktop/native/assets/content_type.hpp"

#include <array>

namespace tamboa::assets {

namespace {

struct Signature {
  std::string_view magic;
  std::string_view type;
};

// Binary formats that say what they are in their first bytes. Text formats
// carry no such mark and go by extension.
constexpr std::array<Signature, 6> signatures{{
    {"wOF2", "application/font-woff"},
    {"wOFF", "application/font-woff"},
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"\xff\xd8\xff", "image/jpeg"},
    {"GIF8", "image/gif"},
    {std::string_view("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
}};

struct Extension {
  std::string_view suffix;
  std::string_view type;
};

// JPEG and GIF have no row here, so such files are recognised by their bytes alone.
constexpr std::array<Extension, 9> extensions{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".txt", "text/plain"},
    {".woff2", "application/font-woff"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/vnd.microsoft.icon"},
}};

constexpr std::string_view unknown_type = "application/octet-stream";

}  // namespace

std::string_view content_type(std::string_view path, std::string_view bytes) {
  for (const Signature& s : signatures) {
    if (bytes.starts_with(s.magic)) return s.type;
  }
  const std::size_t slash = path.rfind('/');
  // Looking only at the last path segment keeps a dot in a folder name out: /a.b/c has no
  // extension, and /x.min.js gives .js.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return unknown_type;
  const std::string_view suffix = name.substr(dot);
  for (const Extension& e : extensions) {
    if (suffix == e.suffix) return e.type;
  }
  return unknown_type;
}

}  // namespace tamboa::assets
