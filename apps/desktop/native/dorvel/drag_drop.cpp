/*
 * Runs a drag of the main Dorvel window from the page's request to the saved resting place. The
 * request raises two shared flags, starts the system move and hands a watch to a detached thread.
 * That thread polls the buttons and posts the end of the drag to the main thread, where the flags
 * fall and the drop is settled by style. Both styles compute a rest position, move the window,
 * write the settings and only then notify the pages. The geometry is kept in plain functions that
 * take their numbers as arguments.
 */
#include "desktop/native/dorvel/drag_drop.hpp"
#include "desktop/native/dorvel/window_diagnostics.hpp"

#include "bridge/diag/log_writer.hpp"
#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "desktop/native/dorvel/dorvel_style.hpp"
#include "desktop/native/dorvel/frame_capture.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/placement_math.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"
#include "desktop/native/i18n/user_error_text.hpp"
#include "desktop/native/settings/load.hpp"
#include "desktop/native/settings/normalize.hpp"
#include "desktop/native/settings/write.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace tamboa::pointer {
namespace {

constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();

std::int32_t sat32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, i32_min, i32_max)); }

// A thread starter in the seams takes the place of a real thread. The real one is detached and
// nobody joins it, so a job must own its data and may refer only to a shell that outlives it.
// False means the job will not run, and the caller has to undo whatever the job would have
// finished.
bool start_thread(place::DorvelShell& d, std::function<void()> job) {
  if (d.seams.start_thread) return d.seams.start_thread(std::move(job));
  try {
    std::thread(std::move(job)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Left and top inclusive, right and bottom exclusive; the width is capped
// at the largest 32-bit value and the sum saturates.
template <class Area>
bool contains(const Area& a, std::int32_t x, std::int32_t y) {
  // The sum is made in 64 bits and then capped: x 2147483000 with width 1000 gives a right edge of
  // 2147483647 instead of wrapping to a negative number.
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.x} + std::min<std::int64_t>(a.width, i32_max), i32_max);
  const std::int64_t bottom =
      std::min<std::int64_t>(std::int64_t{a.y} + std::min<std::int64_t>(a.height, i32_max), i32_max);
  return x >= a.x && x < right && y >= a.y && y < bottom;
}

// Both buttons as the main thread reads them; unreadable counts as up.
bool button_down(place::DorvelShell& d) {
  struct Seen {
    std::mutex mutex;
    bool down = false;
  };
  // Shared and not on the stack, because a wait that times out returns from here while the posted
  // read may still run later and write its result.
  auto seen = std::make_shared<Seen>();
  const auto read = [&d, seen] {
    const auto p = d.screen.pointer();
    std::lock_guard lock(seen->mutex);
    seen->down = p && (p->left_down || p->right_down);
  };
  // On the main thread the read runs directly; waiting there would hold up the very thread that
  // has to do the work.
  if (d.loop.on_main_thread()) {
    read();
  } else if (!shell::run_on_main_waiting(d.loop, read, place::geometry_wait)) {
    return true;  // the main thread is busy: the button may well still be held
  }
  std::lock_guard lock(seen->mutex);
  return seen->down;
}

void desk_drop(place::DorvelShell& d, const DragWatch& watch, std::int32_t drop_x, std::int32_t drop_y) {
  const std::string& label = watch.label;
  // With no known start the drop point stands in for it, so the logged line shows from and to at
  // the same place or apart only by the snap.
  const std::int32_t from_x = watch.start_known ? watch.start_x : drop_x;
  const std::int32_t from_y = watch.start_known ? watch.start_y : drop_y;
  const auto size = place::outer_size(d, label);
  const std::uint32_t ow = size ? size->first : 708, oh = size ? size->second : 460;
  // The display is chosen by the window's centre, not its corner: a drop at x 100 with width 708
  // tests x 454. Widening first and saturating after keeps extreme positions from wrapping.
  const std::int32_t cx = sat32(std::int64_t{drop_x} + ow / 2);
  const std::int32_t cy = sat32(std::int64_t{drop_y} + oh / 2);
  const place::WorkAreaList list = place::monitor_geometry(d);
  if (list.entries.empty()) {
    drop_end(d, "desk", from_x, from_y, drop_x, drop_y, false, "none", false);
    return;
  }
  // The first work area stays chosen when none holds the centre, for example when most of the
  // window was dropped off screen.
  const place::WorkArea* area = &list.entries.front();
  for (const place::WorkArea& a : list.entries) {
    if (contains(a, cx, cy)) {
      area = &a;
      break;
    }
  }
  const double s = place::usable_scale(area->scale);
  const place::PlacementRequest request = d.record.placement_request.get();
  // A nudge puts the window back where it started and returns before any settings are written, so
  // a shaky click does not change the remembered spot. It needs a known start, as there is
  // otherwise nothing to go back to.
  if (watch.start_known && is_nudge(watch.start_x, watch.start_y, drop_x, drop_y, s)) {
    place::set_bounds(d, label, watch.start_x, watch.start_y, request.width, request.height, "desk-drop",
                      d.record.reveal_generation());
    const settings::UiSettings ui = settings::load_ui_settings();
    drop_end(d, "desk", watch.start_x, watch.start_y, watch.start_x, watch.start_y, false, ui.dorvel.desk_side, true);
    return;
  }
  double width = ow, height = oh;
  // Written as a negated test so that NaN also takes the default size, as zero does.
  if (!(width / s > 0)) width = 708 * s;
  if (!(height / s > 0)) height = 460 * s;
  const DeskRest rest = desk_rest(*area, drop_x, drop_y, width, height, s);
  place::set_bounds(d, label, rest.x, rest.y, request.width, request.height, "desk-drop",
                    d.record.reveal_generation());

  settings::UiSettings ui = settings::load_ui_settings();
  ui.dorvel.desk_home = "stay";
  ui.dorvel.desk_side = rest.left ? "left" : "right";
  // Each display keeps one spot: the old entry with this label goes before the new one is added,
  // and spots for other displays stay.
  std::erase_if(ui.dorvel.desk_spots, [&](const settings::DeskSpotSaved& s) { return s.id == area->label; });
  ui.dorvel.desk_spots.push_back({area->label, rest.x, rest.y, rest.left});
  const settings::UiSettings saved = settings::normalize_settings_json(std::move(ui));
  // A result here is an error. The placement request, the last display and the pages are touched
  // only once the file holds the new spot.
  if (settings::write_ui_settings(saved)) return;

  place::store_placement_request(d, label,
                                 {request.width, request.height, 0, static_cast<std::uint8_t>(rest.left ? 2 : 1),
                                  false, false});
  place::set_last_display(d, area->label);
  dorvel::emit_to_all_dorvel_windows(d, "dorvel-style", nlohmann::json(saved.style).dump());
  // Any correction of more than one pixel counts as snapped, whether it came from the edge snap or
  // from the clamp: a drop at x 40 that rests at 16 moved 24 and is logged as 1.
  const bool snapped = std::fabs(rest.x - drop_x) > 1 || std::fabs(rest.y - drop_y) > 1;
  drop_end(d, "desk", from_x, from_y, place::round_i32(rest.x), place::round_i32(rest.y), snapped,
           rest.left ? "left" : "right", false);
}

void floating_drop(place::DorvelShell& d, const DragWatch& watch, std::int32_t drop_x, std::int32_t drop_y) {
  const std::string& label = watch.label;
  const place::MonitorList list = place::monitors_on_main(d);
  if (list.entries.empty()) {
    drop_end(d, "floating", drop_x, drop_y, drop_x, drop_y, false, "none", false);
    return;
  }
  const place::MonitorEntry* display = nullptr;
  for (const place::MonitorEntry& m : list.entries) {
    if (contains(m, drop_x, drop_y)) {
      display = &m;
      break;
    }
  }
  // A window corner outside every display falls back to the primary one, or to the first when none
  // is marked.
  if (display == nullptr) display = &list.entries[list.primary.value_or(0)];
  const double s = place::usable_scale(display->scale);
  settings::UiSettings ui = settings::load_ui_settings();
  const place::PlacementRequest request = d.record.placement_request.get();
  const auto size = place::outer_size(d, label);
  // The real outer width is preferred, since it is the window on screen whose centre the person
  // placed; the scaled request is used only when it cannot be read.
  const double window_width = size ? static_cast<double>(size->first) : place::round_u32(s * request.width);
  const FloatRest rest = float_rest(*display, drop_x, window_width, request.width, s, ui.dorvel.float_gap);
  place::set_bounds(d, label, rest.x, rest.y, request.width, request.height, "float-drop",
                    d.record.reveal_generation());
  ui.dorvel.float_x = rest.centre;
  const settings::UiSettings saved = settings::normalize_settings_json(std::move(ui));
  if (settings::write_ui_settings(saved)) return;
  dorvel::emit_to_all_dorvel_windows(d, "dorvel-style", nlohmann::json(saved.style).dump());
  drop_end(d, "floating", drop_x, drop_y, place::round_i32(rest.x), place::round_i32(rest.y), false, "none", false);
}

}  // namespace

// Clamps the drop into the margins, then snaps each axis on its own. For an area at x 0 of width
// 1920, a window of 708 and scale 1, x runs from 16 to 1196. A drop at 40 is 24 from the left
// limit and snaps to 16; one at 1180 snaps to 1196. A drop at 600 stays there and counts as left,
// being 584 from one limit and 596 from the other.
DeskRest desk_rest(const place::WorkArea& area, double drop_x, double drop_y, double width, double height,
                   double scale) {
  const double m = 16 * scale;
  const double min_x = area.x + m;
  // Raising the upper limit to the lower one keeps the range valid for std::clamp when the window
  // does not fit: width 708 in an area of 700 would give -24, so both limits become 16 and the
  // window rests at the left margin.
  const double max_x = std::max(min_x, area.x + static_cast<double>(area.width) - width - m);
  const double min_y = area.y + m;
  const double max_y = std::max(min_y, area.y + static_cast<double>(area.height) - height - m);
  const double cx = std::clamp(drop_x, min_x, max_x);
  const double cy = std::clamp(drop_y, min_y, max_y);
  const double snap = 28 * scale;
  DeskRest rest;
  if (std::fabs(cx - min_x) <= snap) {
    rest.x = min_x;
    rest.left = true;
  } else if (std::fabs(cx - max_x) <= snap) {
    rest.x = max_x;
    rest.left = false;
  } else {
    rest.x = cx;
    // Exactly in the middle counts as right.
    rest.left = std::fabs(cx - max_x) > std::fabs(cx - min_x);
  }
  if (std::fabs(cy - min_y) <= snap) {
    rest.y = min_y;
  } else if (std::fabs(cy - max_y) <= snap) {
    rest.y = max_y;
  } else {
    rest.y = cy;
  }
  return rest;
}

// Carries the centre of the real window over to the requested width. With a display at x 0 of
// width 1920, scale 1, a request of 600 and a real width of 620, a drop at 100 has its centre at
// 410. That lies within 300 to 1620, so x becomes 110 and the centre kept is 410.
FloatRest float_rest(const place::MonitorEntry& display, double drop_x, double window_width, double request_width,
                     double scale, std::string_view float_gap) {
  const double half = scale * request_width / 2;
  const double centre = drop_x + window_width / 2;
  const double min_c = display.x + half;
  const double max_c = std::max(min_c, display.x + static_cast<double>(display.width) - half);
  // A centre that is not finite cannot be clamped usefully, so the middle of the allowed range is
  // taken.
  const double c = std::isfinite(centre) ? std::clamp(centre, min_c, max_c) : (min_c + max_c) / 2;
  FloatRest rest;
  rest.x = std::isfinite(c) && std::isfinite(request_width) ? c - half : 0;
  rest.y = display.y + place::float_gap_px(float_gap) * scale;
  rest.centre = rest.x + half;
  return rest;
}

// The distance is divided by the scale before the test: at scale 2 a move of 20 pixels is 10 and a
// nudge, while 24 pixels is exactly 12 and a real move.
bool is_nudge(std::int32_t from_x, std::int32_t from_y, std::int32_t to_x, std::int32_t to_y, double scale) {
  const double dx = static_cast<double>(to_x) - from_x, dy = static_cast<double>(to_y) - from_y;
  return std::hypot(dx, dy) / scale < 12;
}

std::string drop_end_line(std::string_view style, std::int32_t from_x, std::int32_t from_y, std::int32_t to_x,
                          std::int32_t to_y, bool snapped, std::string_view side, bool nudge) {
  return "drop-end style=" + std::string(style) + " from=" + std::to_string(from_x) + "," + std::to_string(from_y) +
         " to=" + std::to_string(to_x) + "," + std::to_string(to_y) + " snapped=" + (snapped ? "1" : "0") +
         " side=" + std::string(side) + " nudge=" + (nudge ? "1" : "0");
}

std::optional<std::string> desk_drag(place::DorvelShell& d) {
  const settings::UiSettings ui = settings::load_ui_settings();
  const bool desk = ui.style == "desk";
  if (!desk && !(ui.style == "floating" && ui.dorvel.float_drag)) return std::nullopt;
  const std::string label = place::main_dorvel_label;
  if (!d.windows.exists(label)) return std::nullopt;
  // Both flags go up before the move begins and must come down on every way out: here when the
  // move or the thread fails to start, otherwise in finish_drop.
  d.record.drag_active.store(true);
  d.record.pointer_active.store(true);
  diag::budgeted_window_line("path=drag");
  frame_capture_start(d, CaptureKind::drag);
  // Read before the move begins, because afterwards the window may already have left its starting
  // place.
  const auto start = place::outer_position(d, label);
  if (auto error = d.screen.begin_move(label, d.record.drag_timings.cap)) {
    d.record.drag_active.store(false);
    d.record.pointer_active.store(false);
    return i18n::user_error_text(*error);
  }
  // The watch carries its own copy of label, start and style, so a style changed during the drag
  // does not change how this drop is settled.
  DragWatch watch{label, start.has_value(), start ? start->first : 0, start ? start->second : 0, desk};
  place::DorvelShell* shell = &d;
  if (!start_thread(d, [shell, watch] { drop_timeout_watch(*shell, watch); })) {
    // Without a watch the drop would never come: the drag ends here.
    d.record.drag_active.store(false);
    d.record.pointer_active.store(false);
  }
  return std::nullopt;
}

void drop_timeout_watch(place::DorvelShell& d, DragWatch watch) {
  const auto begun = std::chrono::steady_clock::now();
  const dorvel::DragTimings timings = d.record.drag_timings;
  bool held = false;
  // The last reading is kept in held: it is false when the buttons were seen up, and still true
  // only when the loop broke off at the cap.
  while ((held = button_down(d))) {
    if (std::chrono::steady_clock::now() - begun >= timings.cap) break;
    std::this_thread::sleep_for(timings.poll);
  }
  if (held && std::chrono::steady_clock::now() - begun >= timings.cap) {
    diag::append_log(diag::LogFile::dorvel, "drop-timeout");
    diag::budgeted_window_line("drop-timeout");
  }
  // Posted after a timeout too, so the flags are cleared and the window is settled where it then
  // stands.
  place::DorvelShell* shell = &d;
  d.loop.run_on_main([shell, watch = std::move(watch)] { finish_drop(*shell, watch); });
}

void finish_drop(place::DorvelShell& d, const DragWatch& watch) {
  // Cleared before the early returns below, so a window that closed or has no readable position
  // does not leave the drag marked as active.
  d.record.drag_active.store(false);
  d.record.pointer_active.store(false);
  if (!d.windows.exists(watch.label)) return;
  const auto drop = place::outer_position(d, watch.label);
  if (!drop) return;
  if (watch.desk) {
    desk_drop(d, watch, drop->first, drop->second);
  } else {
    floating_drop(d, watch, drop->first, drop->second);
  }
}

void drop_end(place::DorvelShell& d, std::string_view style, std::int32_t from_x, std::int32_t from_y,
              std::int32_t to_x, std::int32_t to_y, bool snapped, std::string_view side, bool nudge) {
  const std::string_view word = style == "floating" ? "floating" : "desk";
  // The side can come straight from stored settings after a nudge, so anything but the three known
  // words is logged as none.
  const std::string_view kept = side == "left" || side == "right" || side == "none" ? side : "none";
  const std::string line = drop_end_line(word, from_x, from_y, to_x, to_y, snapped, kept, nudge);
  diag::append_log(diag::LogFile::dorvel, line);
  diag::budgeted_window_line(line);
  frame_capture_start(d, CaptureKind::drop);
  if (diag::pointer_log_on()) start_thread(d, [shell = &d] { pointer::paint_check_thread_main(*shell); });
}

namespace {

// A style that does not allow dragging also answers with success, since desk_drag gives text only
// when the move itself could not begin.
ipc::Answer desk_drag_command(place::DorvelShell& d, const ipc::NoArgs&) {
  if (auto error = desk_drag(d)) return ipc::failure(std::move(*error));
  return ipc::success();
}

constexpr ipc::Command<place::DorvelShell> rows[] = {
    ipc::command<&desk_drag_command>("desk_drag"),
};

}  // namespace

std::span<const ipc::Command<place::DorvelShell>> drag_commands() { return rows; }

}  // namespace tamboa::pointer
