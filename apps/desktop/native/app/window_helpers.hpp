#pragma once
// Showing, raising, sizing, hiding and reloading the program's windows. A
// window asked to show is marked as wanted and brought to the front once
// its page can be shown: at once when it is visible or its page is ready,
// else when its page finishes loading, or by a re-show 1.5 s later.
//
// Main thread, unless said otherwise. A window that does not exist makes
// each of these do nothing; failed window requests are ignored.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/app/window_marks.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "platform/runtime/task.hpp"
#include "platform/shell/window_shell.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::windows {

// In the order every loop here visits them.
inline constexpr std::array<std::string_view, 5> secondary_windows{
    app_config::window_label::connect, app_config::window_label::settings, app_config::window_label::onboard,
    app_config::window_label::sounds, app_config::window_label::card};
bool is_secondary_window(std::string_view label);
// The secondary pages but those whose readiness the start-up checks wait
// for (settings and connect) load on their window's first show.
bool page_loads_on_first_show(std::string_view label);

struct DefaultSize {
  std::string_view label;
  int width, height;  // logical pixels
};
inline constexpr std::array<DefaultSize, 5> default_sizes{{
    {app_config::window_label::card, 1280, 900},
    {app_config::window_label::sounds, 1100, 760},
    {app_config::window_label::connect, 560, 780},
    {app_config::window_label::onboard, 1000, 720},
    {app_config::window_label::settings, 1200, 800},
}};
std::optional<DefaultSize> default_size_of(std::string_view label);

// A page that loads on its window's first show, not at start: the hidden
// pages cost memory and collection time in the shared web process while
// most are never opened. Loads the declared page into a window that has
// loaded nothing yet; true when it did.
bool load_page_once(app::AppHandle& app, std::string_view label);
// Loads the page anew; the first time, as a first load.
void reload_page(app::AppHandle& app, std::string_view label);
void show_window(app::AppHandle& app, std::string_view label);
// Task: after the re-show delay, brings a still wanted, still hidden window
// to the front (through the main thread).
runtime::Task<void> delayed_reshow(app::AppHandle app, std::string label);
void bring_to_front(app::AppHandle& app, std::string_view label, bool size_and_centre);
void force_show(app::AppHandle& app, std::string_view label);
void set_style_bits(app::AppHandle& app, std::string_view label);
void default_size(app::AppHandle& app, std::string_view label);
void hide_secondary_windows(app::AppHandle& app);
void tidy_windows(app::AppHandle& app);
// Any thread.
void tidy_windows_on_main(app::AppHandle& app);

// The shell's window events; true when the event's default is prevented (a
// close request on a secondary window only hides it).
bool on_window_event(app::AppHandle& app, const shell::WindowEvent& event);
void on_page_load(app::AppHandle& app, const shell::PageLoad& event);
// Main thread. A secondary window's page that died with its web process:
// a shown window loads it again now, a hidden one when it is next shown.
void on_web_process_ended(app::AppHandle& app, std::string_view label);
bool page_load_watched(std::string_view label);

// ui.json in the folder holds "setupFinished": true. Never fails.
bool setup_finished(const std::filesystem::path& config_folder);
void open_onboard(app::AppHandle& app);

// Any thread: the event with its JSON payload to every Dorvel window that
// exists, the main one first, leaving out the copy whose creation is in
// progress; queued for the main thread, and a window gone by then is skipped.
void emit_to_all_dorvel_windows(app::AppHandle app, std::string_view event, const std::string& payload);

}  // namespace tamboa::windows
