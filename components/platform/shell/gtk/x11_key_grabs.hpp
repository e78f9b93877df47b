#pragma once
// Key chords grabbed on the X11 root window, each with its NumLock and
// CapsLock variants, the events read through a GDK filter.
#include "platform/shell/key_grabs.hpp"

#include <memory>

namespace tamboa::shell::gtk {

// After the main loop has started.
std::unique_ptr<KeyGrabs> make_key_grabs();

}  // namespace tamboa::shell::gtk
