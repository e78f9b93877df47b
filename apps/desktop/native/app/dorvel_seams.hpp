#pragma once
// What the main start and the window helpers call of the Dorvel window's own
// code (placement, attributes, click-through, its tasks, the monitor list):
// each goes to the Dorvel window's side through AppHandle::dorvel, and does
// nothing without it.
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

// pointer::poll_task: every period it runs the routing pass
// (pointer::route_reading) when something changed or one is due: the
// click-through of each Dorvel window, the key edges since the pass before
// to the pages, the windows kept on top, the height repair.
runtime::Task<void> poll_task(AppHandle app);
// pointer::enum_own_windows (main thread).
void enum_own_windows(AppHandle& app, std::string_view text);
// pointer::window_event: a Dorvel window's events for the window log.
void window_event(AppHandle& app, const shell::WindowEvent& event);

}  // namespace tamboa::app::seams
