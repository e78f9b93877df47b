#pragma once
// The hook requests that run their steps at once (BridgeState::hook_steps):
// each takes a turn when it comes and lets it go once it is answered or
// before the user is waited for. A burst of requests then parks with
// little each, not deep in its steps, whose frames a thousand at once
// would leave in the program's memory long after they were done.
#include <cstddef>

#include "platform/runtime/async_lock.hpp"

namespace tamboa::server {

using StepsTurn = runtime::AsyncLock::Guard;

// Keeps both of a small machine's cores busy with hook steps.
inline constexpr std::size_t hook_steps_at_once = 16;

}  // namespace tamboa::server
