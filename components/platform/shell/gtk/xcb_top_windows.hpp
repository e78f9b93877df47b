#pragma once
// The managed top-level windows of an X display as the window manager
// announces them (_NET_CLIENT_LIST, _NET_WM_NAME, _NET_WM_PID), and
// activation through a _NET_ACTIVE_WINDOW request. XCB rather than Xlib:
// errors come back as values, so a window that vanishes meanwhile never
// reaches a process-wide error handler.
#include "platform/shell/screen_shell.hpp"

#include <memory>
#include <string>

namespace tamboa::shell::gtk {

// `display`: the display's name; empty: DISPLAY.
std::unique_ptr<TopWindows> make_top_windows(std::string display);

}  // namespace tamboa::shell::gtk
