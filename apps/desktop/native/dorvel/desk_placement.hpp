#pragma once
// The desk style: the pet near a bottom corner of a display's work area, or
// at the spot it was last dropped on that display, and growing in place
// when the page asks for another size (a panel opens beside the pet).
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/monitors.hpp"
#include "desktop/native/settings/ui_settings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tamboa::place {

// The position kept at least 16 × scale inside the display's work area.
std::pair<double, double> clamp_to_work_area(const WorkArea& display, double x, double y, double width,
                                             double height);

// The first display whose work area holds the point (half-open).
std::optional<std::size_t> display_at_point(const WorkAreaList& list, std::int32_t x, std::int32_t y);

struct DeskRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// "desk-resize path=… corner=… old=… new=… work=… panel=… side=…"
std::string desk_resize_line(std::string_view path, bool anchored_left, const DeskRect& old, const DeskRect& now,
                             const WorkArea& work, std::string_view panel);

// What the window looks like now, physical pixels.
struct DeskWindow {
  std::optional<std::pair<std::int32_t, std::int32_t>> position;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  double scale = 1;  // the window's own scale
};

// Where the window goes, decided from plain values.
struct DeskPlan {
  double x = 0, y = 0;
  PlacementRequest request;
  std::string reason;              // "desk" or "desk-resize"
  std::optional<std::string> line;  // the desk-resize line, when one is due
  std::string display;             // the display it ends on
  bool grown = false;              // grown in place: mirrors are left alone
};

struct DeskInputs {
  WorkAreaList work;
  MonitorList full;  // stands in when the work-area list is empty
  DeskWindow window;
  PlacementRequest current;
  std::optional<std::pair<int, int>> cursor;
  std::string last_display;
};

// None: nothing moves (no display, or a size that is no size).
std::optional<DeskPlan> plan_desk(const DeskInputs& in, const settings::UiSettings& ui, double width, double height);

// Reads the displays, the window and the cursor, then moves the window,
// logs and records as the plan says. Never fails.
void place_desk(DorvelShell& d, std::string_view label, const settings::UiSettings& ui, double width,
                double height);

}  // namespace tamboa::place
