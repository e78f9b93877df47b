#pragma once
// What the pointer poll reports to the Dorvel page: the key edges between
// two polls, whether a press and release make a click, and the routing
// pass that turns them into `dorvel-pointer` events ("primary" for a click
// on the compact bar, "secondary", "outside", "esc"). The pass reads the
// pointer and the windows only; it never moves the keyboard focus.
#include "desktop/native/dorvel/dorvel_shell.hpp"

#include <chrono>
#include <optional>
#include <utility>

namespace tamboa::pointer {

struct KeyStates {
  bool left = false;
  bool right = false;
  bool esc = false;
  bool operator==(const KeyStates&) const = default;
};

struct InputEdges {
  bool left_press = false;
  bool left_release = false;
  // Up at both polls, though a press and release came in between.
  bool quick_click = false;
  bool right_press = false;
  bool esc_press = false;
  bool any_press = false;
  bool operator==(const InputEdges&) const = default;
  bool any() const { return left_press || left_release || quick_click || right_press || esc_press; }
};

// `clicked_between`: the display server reported a left press since the
// previous poll. A key already held at the first poll gives no edge.
InputEdges input_edges(const KeyStates& before, const KeyStates& now, bool clicked_between);

using Point = std::pair<int, int>;

// A press and release under 4 CSS px apart are a click; without both
// points (a quick click has no press point) it counts as one.
bool is_click(const std::optional<Point>& press, const std::optional<Point>& release, double scale);

// The compact bar: at most 40 px tall, or 180 px in desk style.
bool is_compact(double height, bool desk);

struct PointerPass {
  std::optional<Point> press;
  std::optional<Point> release;
  InputEdges edges;
  // Put the windows back on top and without a frame, their click-through
  // applied again (not on passes for the pointer's movement alone).
  bool refresh = false;
  // The pointer as the tick read it; without it the pass reads it.
  std::optional<shell::PointerState> cursor;
};

// Main thread: one routing pass over the Dorvel windows: click-through per
// window, the windows kept on top on a refresh pass, the events to every
// Dorvel page, and the main window placed again when its height has stayed
// off the page's request for over 300 ms.
void route_pointer(place::DorvelShell& d, const PointerPass& pass,
                   std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

inline constexpr std::chrono::milliseconds height_repair_after{300};
void reset_height_mismatch_clock(place::DorvelShell& d);

// Main thread, after a pointer pass: the edges between the readings of the
// pass before (none at the first: nothing held then counts) and this one,
// routed. `press` keeps the left press point until its release;
// `clicked_between`: the screen saw a left press since the previous poll.
void route_reading(place::DorvelShell& d, std::optional<Point>& press, const std::optional<shell::PointerState>& before,
                   const std::optional<shell::PointerState>& now, bool clicked_between = false, bool refresh = false);

}  // namespace tamboa::pointer
