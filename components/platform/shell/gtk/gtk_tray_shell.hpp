#pragma once
// The tray through libayatana-appindicator. AppIndicator has no click event
// of its own: the icon's activation is its secondary activation, which
// chooses the menu's first item.
#include "platform/shell/tray_shell.hpp"

#include <memory>

namespace tamboa::shell::gtk {

std::unique_ptr<TrayShell> make_tray_shell();

}  // namespace tamboa::shell::gtk
