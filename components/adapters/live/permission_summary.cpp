#include "adapters/live/permission_summary.hpp"

#include "adapters/text.hpp"

namespace tamboa::live {

std::string_view unknown_session() { return "unknown-session"; }

std::string clip80_ellipsis(std::string_view s) {
  if (text::char_count(s) <= 80) return std::string(s);
  return std::string(text::clip_chars(s, 79)) + "\u2026";
}

}  // namespace tamboa::live
