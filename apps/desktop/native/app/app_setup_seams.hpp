#pragma once
// The step of the application run that later subsystems fill in: the
// application configuration, built on a thread of its own.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/app_config/app_config.hpp"

namespace tamboa::app::seams {

// app_config::build with the embedded web files (none in a build without
// the web pages).
app_config::AppConfig build_configuration();

}  // namespace tamboa::app::seams
