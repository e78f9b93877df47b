#pragma once
// The steps of the application run that later subsystems fill in: the
// application configuration (built on a thread of its own) and the set-up
// step that runs once on the main thread before the event loop.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/app_config/app_config.hpp"

namespace tamboa::app::seams {

// app_config::build with the embedded web files (none in a build without
// the web pages).
app_config::AppConfig build_configuration();

// Stands in for app::setup: hides the secondary windows and starts the main
// experience; the rest of set-up (tray, update check, onboarding on a first
// start, TAM_BOA_OPEN) comes with its own issue.
void setup(AppHandle& app);

}  // namespace tamboa::app::seams
