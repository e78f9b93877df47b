#pragma once
// What the main start and the window helpers call of the Dorvel window's own
// code (placement, attributes, click-through, its tasks, the monitor list).
// These are stand-ins until the Dorvel window's issues build them: the
// placement puts the window at the top centre of the primary monitor, and
// the rest does what the shell can do plainly or nothing.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/task.hpp"
#include "platform/shell/window_shell.hpp"

#include <functional>
#include <string_view>
#include <vector>

namespace tamboa::app::seams {

struct Monitor {
  shell::Rect area;       // logical pixels on the virtual screen
  shell::Rect work_area;  // without panels
  bool primary = false;
};

using MonitorSource = std::function<std::vector<Monitor>()>;
// Stands in for the shell's monitor list: the application run installs the
// backend's, tests their own. None installed: no monitors.
void set_monitor_source(MonitorSource source);
std::vector<Monitor> monitors();

// place::place_dorvel: size the window and put it at the top centre of the
// primary monitor (the first one when none is primary).
void place_dorvel(AppHandle& app, double width, double height, bool floating);
// settings::reapply_dorvel_placement: place with the current bounds, then
// show and raise.
void reapply_dorvel_placement(AppHandle& app);
// place::raise_on_main_thread: shows and raises the Dorvel window, keeping
// it above. Until it is revealed it stays hidden (the stand-in for parking
// it off every display).
void raise_on_main_thread(AppHandle& app);
// place::hide_mirrors: hides dorvel-2 to dorvel-8.
void hide_mirrors(AppHandle& app);
// place::apply_dorvel_attributes: for a Dorvel label, no decorations and
// not resizable; other labels are ignored.
void apply_dorvel_attributes(AppHandle& app, std::string_view label);
// place::apply_attributes_on_main: keep above, and take the keyboard focus
// only while dorvel::TYPING is set.
void apply_attributes_on_main(AppHandle& app);
// dorvel::post_window_refresh: nothing to refresh yet.
void post_window_refresh(AppHandle& app, std::string_view label);
// place::strip_window_frame: no decorations.
void strip_window_frame(AppHandle& app, std::string_view label);

enum class ClickThrough { off, on, unknown };
// Nothing is recorded until the Dorvel window records it.
ClickThrough click_through_state(std::string_view label);
bool set_click_through(AppHandle& app, std::string_view label, ClickThrough state);
void record_click_through(std::string_view label, ClickThrough state);

// pointer::poll_task and dorvel::driver_task: end at once for now.
runtime::Task<void> poll_task(AppHandle app);
runtime::Task<void> driver_task(AppHandle app);
// pointer::enum_own_windows: no window diagnostics yet.
void enum_own_windows(std::string_view text);

}  // namespace tamboa::app::seams
