#pragma once
// Where the onboarding page opens: step 1 once the set-up is finished,
// else the step TAM_BOA_ONBOARD_STEP names, held to 1..4.
#include <optional>
#include <string_view>

namespace tamboa::onboard {

// `variable` is the raw value, none when unset. A value that is not a
// decimal 0..255 (an optional leading "+") gives 1. Never fails.
int step_from(bool setup_finished, std::optional<std::string_view> variable);

// The same for this process: ui.json of the configuration folder and the
// environment.
int onboard_step();

}  // namespace tamboa::onboard
