#pragma once
// The safety label a card shows for a risky call, under the approval
// policy's five guard switches.
#include "adapters/command/tool_kind.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamboa::command {

// The guard categories, in the order they are tested; each has a switch.
enum class Guard : std::uint8_t { delete_outside, git_history, admin, install, network };
inline constexpr std::size_t guard_count = 5;

// Indexed by Guard.
using GuardSwitches = std::array<bool, guard_count>;

// The first enabled category the call falls in; `kind` and `stays_inside`
// come from classifying the same call. A delete that stays inside the
// project is not labelled.
std::optional<std::string_view> guard_label(std::string_view text, ToolKind kind,
                                            bool stays_inside, const GuardSwitches& switches);

}  // namespace tamboa::command
