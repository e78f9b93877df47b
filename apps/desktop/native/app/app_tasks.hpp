#pragma once
// Starting the application's tasks on its runtime, and waiting in them.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/sleep.hpp"
#include "platform/runtime/task.hpp"

#include <chrono>

namespace tamboa::app {

// Starts the task on the runtime, not awaited. Without a runtime the task
// is dropped unstarted.
void spawn_task(AppHandle& app, runtime::Task<void> task);

// Sleeps on the task's own executor.
using runtime::sleep_for;

}  // namespace tamboa::app
