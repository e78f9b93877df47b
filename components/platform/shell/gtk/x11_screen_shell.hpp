#pragma once
// The X11 side of the Dorvel windows (displays from RandR, the pointer,
// stacking, input shapes, the compositor, the active-window watch) for the
// windows of a GTK window shell. Callers see no GTK or X11 type.
#include "platform/shell/screen_shell.hpp"

#include <memory>

namespace tamboa::shell::gtk {

// `windows` is the shell made by make_window_shell; it must outlive the
// result. On the main thread, after start_main_loop.
std::unique_ptr<ScreenShell> make_screen_shell(WindowShell& windows);

}  // namespace tamboa::shell::gtk
