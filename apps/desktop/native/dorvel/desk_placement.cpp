/*
 * Decides where the desk-style window goes and carries that out. place_desk gathers the displays,
 * window, cursor and previous request, plan_desk turns them into a plan without touching the
 * window, and place_desk then stores, moves, logs and records it. A window centred in a work area
 * grows in place when its size must change; otherwise it goes to a saved spot or a bottom corner.
 * Positions are physical pixels, requested sizes logical ones.
 */
#include "desktop/native/dorvel/desk_placement.hpp"

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tamboa::place {
namespace {

constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

// Right or bottom edge: the sum saturates at the largest 32-bit value.
std::int64_t far_edge(std::int32_t start, std::uint32_t length) {
  // Widening before adding keeps the sum from overflowing: start 2147483000 with length 1920 gives
  // 2147483647, not a negative edge.
  return std::min<std::int64_t>(std::int64_t{start} + std::int64_t{length}, i32_max);
}

bool holds(const WorkArea& a, double x, double y) {
  return x >= a.x && x < static_cast<double>(far_edge(a.x, a.width)) && y >= a.y &&
         y < static_cast<double>(far_edge(a.y, a.height));
}

std::string whole(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d", round_i32(value));
  return buf;
}

WorkAreaList from_full(const MonitorList& full) {
  WorkAreaList out;
  for (const MonitorEntry& m : full.entries) out.entries.push_back({m.label, m.scale, m.x, m.y, m.width, m.height});
  out.primary = full.primary;
  return out;
}

const settings::DeskSpotSaved* spot_for(const settings::UiSettings& ui, std::string_view id) {
  for (const auto& spot : ui.dorvel.desk_spots) {
    if (spot.id == id) return &spot;
  }
  return nullptr;
}

std::optional<std::size_t> by_name(const WorkAreaList& list, std::string_view name) {
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    if (list.entries[i].label == name) return i;
  }
  return std::nullopt;
}

// Holds the left or right edge and the base's bottom while the size changes. The caller must have
// checked that position and size are present.
std::optional<DeskPlan> grow(const DeskInputs& in, const settings::UiSettings& ui, const WorkArea& area,
                             double width, double height, double nw, double nh) {
  const double x0 = in.window.position->first, y0 = in.window.position->second;
  const double w0 = in.window.size->first, h0 = in.window.size->second;
  bool left = false;
  // The edge held last time wins, so repeated resizes do not swap sides. The saved spot, the side
  // setting and the window's centre are asked only when the anchor is neither 1 nor 2.
  if (in.current.desk_anchor == 2) {
    left = true;
  } else if (in.current.desk_anchor == 1) {
    left = false;
  } else if (const auto* spot = spot_for(ui, area.label)) {
    left = spot->left;
  } else if (ui.dorvel.desk_side == "left" || ui.dorvel.desk_side == "right") {
    left = ui.dorvel.desk_side == "left";
  } else {
    left = x0 + w0 / 2 < area.x + area.width / 2.0;
  }
  // A window opened beside has its top at the base's top, so y0 plus the kept base height finds
  // the base's bottom again; h0 would give the bottom of the enlarged window.
  const bool kept_base = in.current.desk_beside && positive_finite(in.current.desk_base_height);
  const double base = kept_base ? in.current.desk_base_height : h0;
  const double bottom = std::min(static_cast<double>(far_edge(area.y, area.height)), y0 + base);
  // When the right edge is held, x0 = 1500, w0 = 328 and nw = 628 give x = 1200, and the edge
  // stays at 1828.
  const double x = left ? x0 : x0 + w0 - nw;
  double y = bottom - nh;
  DeskPlan plan;
  std::string panel = "above";
  plan.request = {width, height, 0, static_cast<std::uint8_t>(left ? 2 : 1), false, false};
  // With bottom 1000 and nh 400, y is 600. That fits a work area starting at 0; one starting at
  // 700 puts y at 1000 - base instead.
  if (!(y >= area.y - 0.5)) {
    // No room above: the window keeps its base's top and opens beside.
    y = bottom - base;
    panel = "beside";
    plan.request.desk_beside = true;
    plan.request.desk_base_height = base;
  }
  plan.x = x;
  plan.y = y;
  plan.reason = "desk-resize";
  plan.line = desk_resize_line("grown", left, {x0, y0, w0, h0}, {x, y, nw, nh}, area, panel);
  plan.display = area.label;
  plan.grown = true;
  return plan;
}

}  // namespace

std::pair<double, double> clamp_to_work_area(const WorkArea& display, double x, double y, double width,
                                             double height) {
  const double s = usable_scale(display.scale);
  const double m = 16 * s;
  const double lo_x = display.x + m, lo_y = display.y + m;
  // x and y are physical, width and height logical. On a display at 0, 1920 wide with scale 1.5, a
  // width of 328 gives m = 24 and hi_x = 1920 - 492 - 24 = 1404.
  double hi_x = display.x + static_cast<double>(display.width) - width * s - m;
  double hi_y = display.y + static_cast<double>(display.height) - height * s - m;
  // std::clamp needs a lower bound no greater than the upper one, so a window too big for the area
  // is pinned to the near margin.
  if (std::isnan(hi_x) || hi_x < lo_x) hi_x = lo_x;
  if (std::isnan(hi_y) || hi_y < lo_y) hi_y = lo_y;
  const double cx = std::isnan(x) ? lo_x : std::clamp(x, lo_x, hi_x);
  const double cy = std::isnan(y) ? lo_y : std::clamp(y, lo_y, hi_y);
  return {cx, cy};
}

std::optional<std::size_t> display_at_point(const WorkAreaList& list, std::int32_t x, std::int32_t y) {
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    if (holds(list.entries[i], x, y)) return i;
  }
  return std::nullopt;
}

std::string desk_resize_line(std::string_view path, bool anchored_left, const DeskRect& old, const DeskRect& now,
                             const WorkArea& work, std::string_view panel) {
  const auto rect = [](const DeskRect& r) {
    return whole(r.x) + "," + whole(r.y) + "," + whole(r.width) + "," + whole(r.height);
  };
  // corner uses the desk_anchor codes, 2 for left and 1 for right, while side names the opposite
  // side, away from the held edge.
  return "desk-resize path=" + std::string(path) + " corner=" + (anchored_left ? "2" : "1") + " old=" + rect(old) +
         " new=" + rect(now) + " work=" + std::to_string(work.x) + "," + std::to_string(work.y) + "," +
         std::to_string(work.width) + "," + std::to_string(work.height) + " panel=" + std::string(panel) +
         " side=" + (anchored_left ? "right" : "left");
}

std::optional<DeskPlan> plan_desk(const DeskInputs& in, const settings::UiSettings& ui, double width, double height) {
  const double s = in.window.scale;
  const double nw = width * s, nh = height * s;
  bool matched = false;
  if (in.window.position && in.window.size && !in.work.entries.empty()) {
    const double cx = in.window.position->first + in.window.size->first / 2.0;
    const double cy = in.window.position->second + in.window.size->second / 2.0;
    for (const WorkArea& area : in.work.entries) {
      if (!holds(area, cx, cy)) continue;
      // Differences of up to two pixels count as the same size; the window is then placed afresh,
      // without a log line.
      if (std::fabs(in.window.size->first - nw) > 2 || std::fabs(in.window.size->second - nh) > 2) {
        if (!std::isfinite(width) || !(width > 0) || !std::isfinite(height)) return std::nullopt;
        return grow(in, ui, area, width, height, nw, nh);
      }
      matched = true;
      break;
    }
  }

  const WorkAreaList list = in.work.entries.empty() ? from_full(in.full) : in.work;
  if (!std::isfinite(width) || !(width > 0) || !std::isfinite(height) || list.entries.empty()) return std::nullopt;

  std::optional<std::size_t> display;
  std::optional<std::pair<double, double>> at;
  bool left = false;
  if (ui.dorvel.desk_home == "stay" && !ui.dorvel.desk_spots.empty()) {
    const settings::DeskSpotSaved* spot = spot_for(ui, in.last_display);
    if (spot == nullptr) spot = &ui.dorvel.desk_spots.front();
    if (const auto i = by_name(list, spot->id)) {
      const WorkArea& a = list.entries[*i];
      const double t = usable_scale(a.scale);
      // Some part of the window must overlap the area. On one from 0 to 1920 at scale 1, x = 1900
      // passes and a 328 wide window is clamped to 1576, while x = 1920 falls through to a corner.
      const bool usable = spot->x + width * t > a.x && spot->y + height * t > a.y &&
                          spot->x < static_cast<double>(far_edge(a.x, a.width)) &&
                          spot->y < static_cast<double>(far_edge(a.y, a.height));
      if (usable) {
        display = i;
        left = spot->left;
        at = clamp_to_work_area(a, spot->x, spot->y, width, height);
      }
    }
  }
  if (!at) {
    if (ui.display_mode == "mouse" && in.cursor) {
      display = display_at_point(list, in.cursor->first, in.cursor->second);
    } else if (ui.display_mode == "screen") {
      // The display chosen for this mode, as attached placement uses it.
      display = by_name(list, ui.display_id);
    } else {
      display.reset();
    }
    // A cursor outside the listed areas, an unknown id or another mode ends here. Index 0 exists
    // because an empty list has already returned.
    if (!display) display = list.primary ? *list.primary : 0;
    const WorkArea& a = list.entries[*display];
    const double t = usable_scale(a.scale);
    const double m = 16 * t;
    // Any word but left means the right corner, including stay without a usable spot.
    left = ui.dorvel.desk_home == "left";
    double x = a.x + m;
    if (!left) x = std::max(a.x + m, a.x + static_cast<double>(a.width) - width * t - m);
    double y = std::max(a.y + m, a.y + static_cast<double>(a.height) - height * t - m);
    if (std::isnan(x)) x = a.x + m;
    if (std::isnan(y)) y = a.y + m;
    at = std::pair{x, y};
  }
  const WorkArea& a = list.entries[*display];
  DeskPlan plan;
  plan.x = at->first;
  plan.y = at->second;
  // The anchor stored here is the edge grow holds at the next resize; the cleared beside flag and
  // base height make that resize measure from the window's real height.
  plan.request = {width, height, 0, static_cast<std::uint8_t>(left ? 2 : 1), false, false};
  plan.reason = "desk";
  if (!matched) {
    DeskRect old;
    if (in.window.position && in.window.size) {
      old = {static_cast<double>(in.window.position->first), static_cast<double>(in.window.position->second),
             static_cast<double>(in.window.size->first), static_cast<double>(in.window.size->second)};
    }
    plan.line = desk_resize_line("placed", left, old, {plan.x, plan.y, nw, nh}, a, "above");
  }
  plan.display = a.label;
  return plan;
}

void place_desk(DorvelShell& d, std::string_view label, const settings::UiSettings& ui, double width,
                double height) {
  DeskInputs in;
  in.work = monitor_geometry(d);
  if (in.work.entries.empty()) in.full = monitors_on_main(d);
  in.window.scale = window_scale(scale_factor(d, label));
  in.window.position = outer_position(d, label);
  in.window.size = outer_size(d, label);
  // Must be read before the new request is stored below, since grow needs the previous anchor and
  // base height.
  in.current = d.record.placement_request.get();
  if (const auto p = cursor_position(d)) in.cursor = p;
  in.last_display = last_display(d);
  const auto plan = plan_desk(in, ui, width, height);
  if (!plan) return;
  store_placement_request(d, label, plan->request);
  set_bounds(d, label, plan->x, plan->y, width, height, plan->reason, d.record.reveal_generation());
  if (plan->line) diag::append_log(diag::LogFile::dorvel, *plan->line);
  set_last_display(d, plan->display);
  if (!plan->grown) dorvel::place_mirrors(d, label, false);
}

}  // namespace tamboa::place
