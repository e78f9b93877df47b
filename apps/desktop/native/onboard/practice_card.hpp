#pragma once
// The onboarding's practice request: a Claude Code permission card for
// "npm test" that `decide` answers on the spot, never through the bridge.
#include "bridge/server/card.hpp"

namespace tamboa::onboard {

inline constexpr std::string_view practice_id = "practice";

Card practice_card();

}  // namespace tamboa::onboard
