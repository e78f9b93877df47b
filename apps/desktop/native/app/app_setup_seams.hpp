#pragma once
// The steps of the application run that later subsystems fill in: the
// application configuration (built on a thread of its own) and the set-up
// step that runs once on the main thread before the event loop.
#include "desktop/native/app/app_handle.hpp"

namespace tamboa::app::seams {

// Stands in for app_config::build_on_thread's work: nothing to build yet.
void build_configuration();

// Stands in for app::setup: no windows or tray yet; of the main experience
// only its first task, the bridge start-up, is started.
void setup(AppHandle& app);

}  // namespace tamboa::app::seams
