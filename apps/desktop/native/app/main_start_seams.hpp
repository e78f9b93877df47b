#pragma once
// What the main start calls of subsystems that other issues build: the
// bridge start-up task.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::app::seams {

// The bridge start-up task (app::bridge_startup_task).
runtime::Task<void> bridge_startup(AppHandle app);

}  // namespace tamboa::app::seams
