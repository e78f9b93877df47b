#pragma once
// What the main start and the window helpers call of the Dorvel window's own
// code (placement, attributes, click-through, its tasks, the monitor list):
// each goes to the Dorvel window's side through AppHandle::dorvel, and does
// nothing without it. The window diagnostics (the own-window dump, the
// paint check) are still to come.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/task.hpp"
#include "platform/shell/window_shell.hpp"

#include <string_view>
#include <vector>

namespace tamboa::app::seams {

struct Monitor {
  shell::Rect area;       // logical pixels on the virtual screen
  shell::Rect work_area;  // without panels
  bool primary = false;
};

// The display list for the window helpers: the Dorvel window side's; none
// without it.
std::vector<Monitor> monitors(AppHandle& app);
// The Dorvel window side's display list as the window helpers read it
// (logical pixels); from any thread.
std::vector<Monitor> dorvel_monitors(place::DorvelShell& d);

// place::place_dorvel for `dorvel`; the size is kept as the current bounds.
void place_dorvel(AppHandle& app, double width, double height, bool floating);
// settings::reapply_dorvel_placement: place for the last request, then
// show and raise; before the reveal only the placement (parked).
void reapply_dorvel_placement(AppHandle& app);
// place::raise_on_main_thread. Until the window is revealed it stays
// hidden as well as parked: the windows start unmapped.
void raise_on_main_thread(AppHandle& app);
// place::hide_mirrors.
void hide_mirrors(AppHandle& app);
// place::apply_dorvel_attributes (main thread).
void apply_dorvel_attributes(AppHandle& app, std::string_view label);
// place::apply_attributes_on_main for `dorvel`.
void apply_attributes_on_main(AppHandle& app);
// dorvel::post_window_refresh.
void post_window_refresh(AppHandle& app, std::string_view label);
// place::page_pressed (main thread).
void page_pressed(AppHandle& app, std::string_view label);
// place::check_window_region (main thread).
void check_window_region(AppHandle& app, std::string_view label);
// place::strip_window_frame (main thread).
void strip_window_frame(AppHandle& app, std::string_view label);

enum class ClickThrough { off, on, unknown };
// place's click-through state, set and record (main thread).
ClickThrough click_through_state(AppHandle& app, std::string_view label);
bool set_click_through(AppHandle& app, std::string_view label, ClickThrough state);
void record_click_through(AppHandle& app, std::string_view label, ClickThrough state);

// pointer::poll_task: every period it posts the click-through pass
// (pointer::hit_test_closure) for `dorvel` and routes the key edges since
// the pass before to the pages (pointer::route_reading).
runtime::Task<void> poll_task(AppHandle app);
// pointer::enum_own_windows: no window diagnostics yet.
void enum_own_windows(std::string_view text);
// The paint check a drop starts while the pointer log is on
// (pointer::paint_check_thread_main on its own thread): the window
// diagnostics are still to come, so it does nothing yet.
void start_paint_check(AppHandle& app);

}  // namespace tamboa::app::seams
