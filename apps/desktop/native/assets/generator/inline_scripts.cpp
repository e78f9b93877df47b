/*
 * Cuts the bodies of inline script elements out of a page by plain text search. Tags are found in
 * a lower-cased copy and the results are cut from the caller's text at the same offsets, so they
 * keep their case and are views that last only as long as that text. A tag or element left open
 * ends the search.
 */
#include "inline_scripts.hpp"

#include <cctype>

#include "platform/text.hpp"

namespace tamboa::asset_generator {

namespace {

// Whether the tag's attribute text names a `src` attribute.
bool has_src(std::string_view attributes) {
  const std::string a = text::ascii_lower(attributes);
  for (std::size_t pos = a.find("src"); pos != std::string::npos; pos = a.find("src", pos + 1)) {
    // The name must follow white space or open the text, and end at '=', '/' or the end, so
    // "data-src=" and "srcset=" do not count.
    const bool starts = pos == 0 || std::isspace(static_cast<unsigned char>(a[pos - 1]));
    std::size_t after = pos + 3;
    while (after < a.size() && std::isspace(static_cast<unsigned char>(a[after]))) ++after;
    if (starts && (after == a.size() || a[after] == '=' || a[after] == '/')) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> out;
  const std::string folded = text::ascii_lower(html);
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = folded.find("<script", pos);
    if (open == std::string::npos) break;
    const std::size_t name_end = open + 7;
    if (name_end < folded.size() && folded[name_end] != '>' &&
        !std::isspace(static_cast<unsigned char>(folded[name_end]))) {
      pos = name_end;  // "<scripts" or the like
      continue;
    }
    const std::size_t tag_end = folded.find('>', name_end);
    if (tag_end == std::string::npos) break;
    const std::size_t close = folded.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_src(html.substr(name_end, tag_end - name_end))) {
      out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    pos = close + 8;
  }
  return out;
}

}  // namespace tamboa::asset_generator
