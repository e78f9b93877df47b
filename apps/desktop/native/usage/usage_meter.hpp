#pragma once
// The usage meter: one long-running task, started once by the bridge
// start-up, that refreshes the agents' usage meters for the Dorvel windows.
#include "platform/runtime/task.hpp"

namespace tamboa::usage {

runtime::Task<void> usage_task();

}  // namespace tamboa::usage
