#pragma once
// The onboarding page's own commands as rows of the one command model:
// onboard_step (main thread), onboard_try_card and onboard_finish (tasks).
#include <span>

#include "desktop/native/ipc/command.hpp"
#include "desktop/native/onboard/onboarding.hpp"

namespace tamboa::onboard {

std::span<const ipc::Command<Onboarding>> onboard_commands();

}  // namespace tamboa::onboard
