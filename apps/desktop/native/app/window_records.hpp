#pragma once
// The application's windows as the shell creates them: one record per
// declared window, its page on the program's own origin.
#include "desktop/native/app_config/app_config.hpp"
#include "platform/shell/window_shell.hpp"

#include <string>

namespace tamboa::app {

// "tamboa://app" + the page path; the root page keeps its slash.
std::string page_url(const shell::PageOrigin& origin, std::string_view page);

// The Dorvel windows are popups: no window manager frames them, so they
// place themselves and their input shape is their own.
shell::WindowRecord window_record(const app_config::WindowSpec& spec, const shell::PageOrigin& origin,
                                  std::span<const unsigned char> icon_png);

}  // namespace tamboa::app
