#pragma once
// The GTK 3 / WebKitGTK 4.1 window shell. Callers see no GTK type.
//
// Pages load from the program's own origin (a secure, CORS-enabled URI
// scheme answered by the handler given to serve_origin); navigation to any
// other address is refused, and an http or https one goes to the external
// link handler. A page message is accepted only while the web view is on
// the own origin: WebKitGTK tells neither the frame nor the origin of a
// message, and navigation elsewhere is already refused.
#include "platform/shell/window_shell.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::shell::gtk {

// After start_main_loop, on the main thread; once per process.
std::unique_ptr<WindowShell> make_window_shell(PageOrigin origin = {});

// The languages the pages' navigator.languages names, most wanted first
// (tags such as "de" or "pt-BR"). WebKit reads the process locale
// otherwise, which is "C" wherever the session's locale is not installed,
// so the pages would speak English while the native texts follow the
// session. Before the first web view is made.
void set_page_languages(const std::vector<std::string>& tags);

// Test hook: loads a page of another origin into the window, past the
// navigation check, so a test can show that its messages never arrive.
// False when `shell` is not this backend's or the window does not exist.
bool load_foreign_page(WindowShell& shell, std::string_view label, std::string_view html,
                       std::string_view base_url);

// Test hook: runs `body` as an async function in the window's page with
// `input` as its argument `input`, and hands `done` what it returns (a
// string), or "error: ..." when it fails. False when the window does not
// exist.
bool run_page_function(WindowShell& shell, std::string_view label, std::string_view body, std::string_view input,
                       std::function<void(std::string)> done);

// The X11 window id of the window, once it exists (for tests that read the
// window with xprop and xwininfo).
std::optional<unsigned long> x11_window_id(const WindowShell& shell, std::string_view label);

}  // namespace tamboa::shell::gtk
