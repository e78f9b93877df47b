#pragma once
// Building the application on the shell: the handlers that serve the pages,
// open outside links, take page messages, window events and page loads,
// and the declared windows, created hidden with their pages loading.
#include "desktop/native/app/app_handle.hpp"

namespace tamboa::app {

// Needs app.windows and app.config. Main thread, before the first window.
void install_shell_handlers(AppHandle& app);

// Every declared window, in the declared order. A window the shell cannot
// create is written to standard error and left out.
void create_windows(AppHandle& app);

}  // namespace tamboa::app
