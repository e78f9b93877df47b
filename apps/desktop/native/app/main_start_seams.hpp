#pragma once
// What the main start calls of subsystems that other issues build: the
// bridge start-up task, the global shortcuts, and telling the bridge whether
// the Dorvel page counts as live.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::app::seams {

// The bridge start-up task (app::bridge_startup_task).
runtime::Task<void> bridge_startup(AppHandle app);

// Stands in for server::set_page_alive on the running bridge: nothing runs
// yet.
void set_page_alive(RunningBridge& bridge, bool alive);

}  // namespace tamboa::app::seams
