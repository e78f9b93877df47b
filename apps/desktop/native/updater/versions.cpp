/*
 * Splits dotted version texts into lists of numbers and decides which of two texts is newer by
 * comparing the lists part by part.
 */
#include "desktop/native/updater/versions.hpp"

#include <limits>

namespace tamboa::updater {

std::vector<std::uint32_t> parse_version(std::string_view text) {
  std::vector<std::uint32_t> parts;
  for (;;) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    std::uint64_t value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // The 64-bit sum is checked after each digit, so it cannot wrap: 4294967296 gives 0 and the
      // rest of the part is left out.
      if (value > std::numeric_limits<std::uint32_t>::max()) {
        value = 0;
        break;
      }
    }
    parts.push_back(static_cast<std::uint32_t>(value));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

bool is_newer(std::string_view a, std::string_view b) {
  const auto x = parse_version(a);
  const auto y = parse_version(b);
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (x[i] != y[i]) return x[i] > y[i];
  }
  // 1.2.0 counts as newer than 1.2.
  return x.size() > y.size();
}

}  // namespace tamboa::updater
