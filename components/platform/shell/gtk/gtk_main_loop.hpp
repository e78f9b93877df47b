#pragma once
// The GTK main loop behind the shell interface. Callers see no GTK type.
#include "platform/shell/log_filter.hpp"
#include "platform/shell/main_loop.hpp"

#include <memory>
#include <string>

namespace tamboa::shell::gtk {

struct Started {
  std::unique_ptr<MainLoop> loop;  // none when GTK could not start
  std::string error;
};

// Call once, on the thread that becomes the main thread. Sets
// GDK_BACKEND=x11 first (on Wayland the program runs through XWayland:
// only X11 lets a window place itself, cut its shape and grab keys), then
// opens the display. The loop also ends, with exit code 0, on SIGTERM,
// SIGINT or SIGHUP.
Started start_main_loop();

// Keeps SIGTERM, SIGINT and SIGHUP waiting (or noted, when a thread that
// does not block them takes one) until the main loop takes them over, so a
// stop request that comes early still ends the run through the loop. Call
// first on the main thread.
void hold_stop_signals();

// Sends the platform libraries' log messages through the filter to
// standard error, formatted by GLib. Call before anything logs; later
// calls do nothing.
void install_log_writer(const LogFilter& filter, bool colours);

}  // namespace tamboa::shell::gtk
