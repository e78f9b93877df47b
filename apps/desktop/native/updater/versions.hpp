#pragma once
// Version texts and their order: dot-separated parts, each counted by its
// leading ASCII digits (none, or more than fit 32 bits, count as 0).
#include <cstdint>
#include <string_view>
#include <vector>

namespace tamboa::updater {

std::vector<std::uint32_t> parse_version(std::string_view text);

// Whether `a` is newer than `b`; neither is trimmed. At the first part that
// differs the larger wins; otherwise the longer list is newer.
bool is_newer(std::string_view a, std::string_view b);

}  // namespace tamboa::updater
