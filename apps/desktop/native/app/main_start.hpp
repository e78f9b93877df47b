#pragma once
// The start of the main experience: the Dorvel window's first placement, the
// bridge start-up, the Dorvel window's reveal 4 s later, the shortcuts and
// the Dorvel window's tasks. Only the first call starts anything; later
// calls (from onboarding) place the Dorvel window again.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::app {

// Main thread; never fails.
void start_main(AppHandle& app);

// Task: waits the reveal delay, then reveals the Dorvel window on the main
// thread.
runtime::Task<void> delayed_show(AppHandle app);

}  // namespace tamboa::app

namespace tamboa::windows {

// The one-time reveal: the first call places the Dorvel window from the
// saved settings and shows it; later calls do nothing. Main thread.
void show_dorvel(app::AppHandle& app);

}  // namespace tamboa::windows
