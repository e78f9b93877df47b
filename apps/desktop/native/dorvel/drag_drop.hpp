#pragma once
// Dragging the Dorvel window: the page asks for the move, the person moves
// the window while the button stays down, a watch thread sees the release
// and hands the drop to the main thread, which decides where the window
// comes to rest and remembers it.
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/monitors.hpp"
#include "desktop/native/ipc/command.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamboa::pointer {

struct DragWatch {
  std::string label;
  bool start_known = false;
  std::int32_t start_x = 0, start_y = 0;
  bool desk = false;  // false: floating
};

// Where a desk drop comes to rest inside the work area (physical pixels):
// clamped 16 × scale inside, snapped to an edge within 28 × scale.
struct DeskRest {
  double x = 0, y = 0;
  bool left = false;
};
DeskRest desk_rest(const place::WorkArea& area, double drop_x, double drop_y, double width, double height,
                   double scale);

// A floating drop keeps only its horizontal place, clamped to the display;
// `centre` is what floatX keeps.
struct FloatRest {
  double x = 0, y = 0, centre = 0;
};
FloatRest float_rest(const place::MonitorEntry& display, double drop_x, double window_width, double request_width,
                     double scale, std::string_view float_gap);

// A drop that moved less than 12 logical pixels.
bool is_nudge(std::int32_t from_x, std::int32_t from_y, std::int32_t to_x, std::int32_t to_y, double scale);

// "drop-end style=… from=…,… to=…,… snapped=… side=… nudge=…"
std::string drop_end_line(std::string_view style, std::int32_t from_x, std::int32_t from_y, std::int32_t to_x,
                          std::int32_t to_y, bool snapped, std::string_view side, bool nudge);

// The command's body (main thread): none when a drag started or dragging
// is not for this style, else the error text for the page.
std::optional<std::string> desk_drag(place::DorvelShell& d);

// Polls the buttons until both are up (or the cap), then posts the drop.
void drop_timeout_watch(place::DorvelShell& d, DragWatch watch);
// Main thread.
void finish_drop(place::DorvelShell& d, const DragWatch& watch);
// Main thread: the drop-end line, the drop's frame capture, the paint check.
void drop_end(place::DorvelShell& d, std::string_view style, std::int32_t from_x, std::int32_t from_y,
              std::int32_t to_x, std::int32_t to_y, bool snapped, std::string_view side, bool nudge);

std::span<const ipc::Command<place::DorvelShell>> drag_commands();

}  // namespace tamboa::pointer
