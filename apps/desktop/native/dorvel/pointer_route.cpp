/*
 * Compares two successive pointer readings and tells the Dorvel windows and pages what changed.
 * route_reading turns the readings into edges and a PointerPass and hands it to route_pointer.
 * That takes the main window and the visible mirrors in order, updates each one's click-through,
 * then emits the events and last checks the main window's height. State that outlives a pass sits
 * in `d.record`, apart from the left press point, which the caller owns and passes in each time.
 */
#include "desktop/native/dorvel/pointer_route.hpp"

#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/dorvel/window_diagnostics.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/settings/load.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tamboa::pointer {
namespace {

// Subtracts in 64 bits and clamps to the int range, so far-apart points cannot overflow:
// 2147483647 minus -1 gives 2147483647.
double sub(int a, int b) {
  const long long d = static_cast<long long>(a) - b;
  constexpr long long lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return static_cast<double>(d < lo ? lo : d > hi ? hi : d);
}

// The payload is the word in double quotes. Nothing is escaped, so `kind` must hold no quotes or
// backslashes.
void emit(place::DorvelShell& d, const char* kind) {
  d.windows.emit_all("dorvel-pointer", std::string("\"") + kind + "\"");
}

}  // namespace

// A button held in both readings gives no edge, even with `clicked_between` set. `any_press`
// covers the left and right buttons, not esc and not a quick click.
InputEdges input_edges(const KeyStates& before, const KeyStates& now, bool clicked_between) {
  InputEdges e;
  e.left_press = now.left && !before.left;
  e.left_release = !now.left && before.left;
  e.quick_click = !now.left && !before.left && clicked_between;
  e.right_press = now.right && !before.right;
  e.esc_press = now.esc && !before.esc;
  e.any_press = e.left_press || e.right_press;
  return e;
}

// Compares squared distances after dividing by the scale. At scale 2 a move of (6, 4) becomes (3,
// 2), 13 < 16, a click; (8, 0) becomes (4, 0), 16, no click. A scale that is not finite and
// positive counts as 1.
bool is_click(const std::optional<Point>& press, const std::optional<Point>& release, double scale) {
  if (!press || !release) return true;
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1;
  const double dx = sub(release->first, press->first) / s, dy = sub(release->second, press->second) / s;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  return dx * dx + dy * dy < 16;
}

// Both limits are inclusive; a zero, negative or NaN height is never compact. A height of 120 is
// compact only with `desk`.
bool is_compact(double height, bool desk) {
  return std::isfinite(height) && height > 0 && (height <= 40 || (desk && height <= 180));
}

// With the clock empty, the next mismatch starts a full wait of its own.
void reset_height_mismatch_clock(place::DorvelShell& d) { d.record.height_mismatch_since.set(std::nullopt); }

namespace {

std::string state_word(const place::DorvelShell& d, std::string_view label) {
  return std::to_string(static_cast<int>(place::click_through_state(d, label)));
}

// An unknown state is left alone, and the state is recorded only when setting it succeeded.
void reapply_click_through(place::DorvelShell& d, std::string_view label) {
  const place::ClickThrough state = place::click_through_state(d, label);
  if (state == place::ClickThrough::unknown) return;
  const bool on = state == place::ClickThrough::on;
  if (place::set_click_through(d, label, on)) place::record_click_through(d, label, on);
}

// Back on top without the focus, no frame, the click-through as recorded;
// a window that still shows a caption gets the dump and a second strip.
void keep_window_right(place::DorvelShell& d, const std::string& label) {
  d.screen.raise_without_focus(label);
  place::strip_window_frame(d, label);
  // Comes after the strip, here and in the fallback below, so the recorded click-through is what
  // is applied last.
  reapply_click_through(d, label);
  if (!has_caption(d, label)) return;
  enum_own_windows(d, "caption-fallback label=" + label);
  place::strip_window_frame(d, label);
  reapply_click_through(d, label);
}

double window_scale_of(place::DorvelShell& d, std::string_view label) {
  return place::window_scale(d.windows.scale(label));
}

// The open main window off its requested height for over 300 ms (by more
// than 4 px) is placed again at the size the page last asked for.
void repair_height(place::DorvelShell& d, const std::string& first, std::chrono::steady_clock::time_point now) {
  // Time spent closed, dragging or without the main window does not count towards the 300 ms.
  if (first != place::main_dorvel_label || !d.record.open.load() || d.record.drag_active.load()) {
    reset_height_mismatch_clock(d);
    return;
  }
  // A request from an earlier generation is out of date and must not be restored.
  const auto request = d.record.last_bounds_request.get();
  if (!request || request->generation != d.record.bounds_generation.load()) return;
  const double scale = window_scale_of(d, first);
  const auto size = place::window_size(d, first);
  if (!place::positive_finite(scale) || !size) return;
  // Physical to logical: 100 px at scale 2 is 50, which is 10 off a requested 40 and so over the 4
  // px tolerance.
  const double actual = size->second / scale;
  const double off = std::fabs(actual - request->height);
  if (std::isnan(off) || off <= 4) {
    reset_height_mismatch_clock(d);
    return;
  }
  // The first mismatched pass stores its time and gets 0. With passes at 0, 200 and 350 ms, only
  // the third goes on to the repair.
  const auto elapsed = d.record.height_mismatch_since.with([&](auto& since) {
    if (!since) since = now;
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - *since);
  });
  if (!std::isfinite(actual) || !std::isfinite(request->height) || elapsed <= height_repair_after) return;
  // Cleared before placing, so a repair that does not take is tried again only after another full
  // wait.
  reset_height_mismatch_clock(d);
  if (request->generation != d.record.bounds_generation.load()) return;
  place::place_dorvel(d, first, request->width, request->height, request->floating);
  diag::budgeted_window_line("bounds-repair " + std::to_string(std::llround(request->width)) + "x" +
              std::to_string(std::llround(request->height)));
}

}  // namespace

void route_pointer(place::DorvelShell& d, const PointerPass& pass, std::chrono::steady_clock::time_point now) {
  std::vector<std::string> labels;
  // The main window goes first when it exists: the "outside" test and the height repair both work
  // on the front label.
  if (d.windows.exists(place::main_dorvel_label)) labels.emplace_back(place::main_dorvel_label);
  const auto creating = d.record.mirror_being_created.get();
  for (std::string_view mirror : place::mirror_labels) {
    // A mirror whose visibility is unknown is left out, as is one still being created.
    if (d.windows.exists(mirror) && d.windows.is_visible(mirror) == std::optional<bool>(true) &&
        !(creating && *creating == mirror)) {
      labels.emplace_back(mirror);
    }
  }
  if (labels.empty()) return;
  // While this is set no window is raised again and no "primary" goes out; "secondary", "outside"
  // and "esc" still do.
  const bool active = d.record.pointer_active.load();
  const InputEdges& e = pass.edges;
  const bool released = e.left_release || e.quick_click;
  // Read only for a release: the settings file is not read on every pass.
  const bool desk = released && settings::load_ui_settings().style == "desk";
  // One reading serves all windows, so they are judged against the same pointer position.
  const auto cursor = pass.cursor ? pass.cursor : d.screen.pointer();
  std::vector<WindowReading> seen;
  seen.reserve(labels.size());
  for (const std::string& label : labels) {
    const WindowReading& reading = seen.emplace_back(read_window(d, label, cursor));
    const bool inside = hit_test(d, label, reading);
    // Runs before the inside check below, since windows the pointer has left need their
    // click-through updated too.
    update_click_through(d, label, inside, reading);
    if (inside && e.left_press) {
      diag::budgeted_window_line("down path=poll through=" + state_word(d, label) + " inside=1");
      enum_own_windows(d, "click " + label);
    }
    if (!active && pass.refresh) keep_window_right(d, label);
    if (!inside) continue;
    if (released) {
      const double scale = reading.scale;
      const auto& size = reading.rect;
      const double actual = size ? size->height / scale : 0;
      const double asked = d.record.placement_request.get().height;
      // Takes the larger of measured and requested height, so a window measured at 40 but asked to
      // be 300 is not taken for the compact bar.
      const double height = std::max(actual, std::isfinite(asked) && asked > 0 ? asked : 0.0);
      const bool compact = is_compact(height, desk);
      diag::budgeted_window_line(std::string("press path=") + (compact ? "fallback" : "webview") + " through=" +
                  state_word(d, label) + " height=" + std::to_string(std::llround(height)) +
                  " desk=" + (desk ? "1" : "0"));
      if (!active && is_click(pass.press, pass.release, scale) && compact) emit(d, "primary");
    }
    if (e.right_press) emit(d, "secondary");
  }
  if (d.seams.hide_secondary_windows) d.seams.hide_secondary_windows();
  const std::string& first = labels.front();
  // Reuses the reading from the loop, and the first window alone decides what is outside.
  if (e.any_press && !hit_test(d, first, seen.front())) emit(d, "outside");
  constexpr std::string_view settings_label = app_config::window_label::settings;
  if (e.left_press && d.windows.exists(settings_label) &&
      d.windows.is_visible(settings_label) == std::optional<bool>(true) && hit_test(d, settings_label)) {
    enum_own_windows(d, "settings-click");
  }
  if (e.esc_press) emit(d, "esc");
  // Comes last because it may move the window that the hit tests above were measured against.
  repair_height(d, first, now);
}

void route_reading(place::DorvelShell& d, std::optional<Point>& press, const std::optional<shell::PointerState>& before,
                   const std::optional<shell::PointerState>& now, bool clicked_between, bool refresh) {
  // Without a reading the stored press point stays for a later pass.
  if (!now) return;
  // Nothing held at the first reading counts as an edge.
  const shell::PointerState was = before.value_or(*now);
  const InputEdges edges = input_edges({was.left_down, was.right_down, was.esc_down},
                                       {now->left_down, now->right_down, now->esc_down}, clicked_between && before.has_value());
  PointerPass pass;
  pass.edges = edges;
  pass.refresh = refresh;
  pass.cursor = now;
  if (edges.left_press) press = Point{now->x, now->y};
  // Copied before the reset below, so the release pass still carries its press point: down at
  // (100, 10), up at (102, 11) gives 5 < 16 at scale 1, a click.
  pass.press = press;
  if (edges.left_release || edges.quick_click) pass.release = Point{now->x, now->y};
  if (edges.left_release) press.reset();
  route_pointer(d, pass);
}

}  // namespace tamboa::pointer
