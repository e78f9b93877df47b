#pragma once
// What makes a Dorvel window unlike other windows: no frame, no task bar
// entry, not resizable, above the others, no focus unless the user types
// into the page, click-through per window, and the main window cut to its
// page's content. Main thread only.
#include "desktop/native/dorvel/dorvel_shell.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::place {

enum class ClickThrough : std::uint8_t { off = 0, on = 1, unknown = 2 };

void apply_dorvel_attributes(DorvelShell& d, std::string_view label);
// Once per native window: recorded with its label; for `dorvel` also the
// active-window watch that keeps it on top.
void install_foreground_hook(DorvelShell& d, std::string_view label);
// Shows the window and applies its attributes (windows::raise_on_main).
void raise_on_main(DorvelShell& d, std::string_view label);
void strip_window_frame(DorvelShell& d, std::string_view label);

ClickThrough click_through_state(const DorvelShell& d, std::string_view label);
// Applied only for a Dorvel window the display server knows.
bool set_click_through(DorvelShell& d, std::string_view label, bool on);
void record_click_through(DorvelShell& d, std::string_view label, bool on);

void apply_window_region(DorvelShell& d, std::string_view label);
std::string log_region(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::size_t hits);
// "shape x=… y=… w=… h=… rects=…": the extents of a bounding shape applied.
std::string log_shape(const std::vector<RegionBox>& shape);
// After the main window was mapped, moved or sized: the bounding shape the
// display server holds is compared with the one applied, and applied
// again when it differs. With a compositor nothing is cut.
void check_window_region(DorvelShell& d, std::string_view label);

}  // namespace tamboa::place
