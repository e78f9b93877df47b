/*
 * Computes positions, sizes and window regions from plain values, without touching a window or
 * shared state. Display positions and results are in physical pixels, while requested sizes and
 * hit rectangles are in page units that are multiplied by a scale. pick_display, attached_origin
 * and float_x serve the main window and mirror_spots the copies; window_region gives one bounding
 * box, shape_boxes one box per rectangle, and banded turns overlapping boxes into separate ones.
 * Values that are not finite are filtered or replaced before they reach an integer conversion.
 */
#include "desktop/native/dorvel/placement_math.hpp"

#include "desktop/native/dorvel/pixels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tamboa::place {
namespace {

struct ModeWord {
  std::string_view word;
  DisplayMode mode;
};
constexpr std::array<ModeWord, 5> mode_words{{
    {"primary", DisplayMode::primary},
    {"mouse", DisplayMode::mouse},
    {"agent", DisplayMode::agent},
    {"screen", DisplayMode::screen},
    {"every", DisplayMode::every},
}};

struct GapWord {
  std::string_view word;
  double gap;
};
constexpr std::array<GapWord, 2> gap_words{{{"far", 36}, {"close", 4}}};
// Used for every word that is not in the table.
constexpr double medium_gap = 10;

// The first match wins when labels repeat.
std::optional<std::size_t> by_label(const MonitorList& list, std::string_view label) {
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    if (list.entries[i].label == label) return i;
  }
  return std::nullopt;
}

}  // namespace

double clamp_request(double side) { return std::clamp(side, min_request, max_request); }

std::pair<std::int32_t, std::int32_t> park_origin(const MonitorList& list) {
  // With no displays known, the origin is taken as (0, 0).
  if (list.entries.empty()) return {-park_offset, -park_offset};
  std::int32_t min_x = std::numeric_limits<std::int32_t>::max();
  std::int32_t min_y = std::numeric_limits<std::int32_t>::max();
  for (const MonitorEntry& e : list.entries) {
    min_x = std::min(min_x, e.x);
    min_y = std::min(min_y, e.y);
  }
  // The smallest x and the smallest y may come from different displays, so the spot lies up and to
  // the left of all display origins. The subtraction saturates, so an origin near the lower limit
  // does not wrap to a large positive one.
  return {sat_sub(min_x, park_offset), sat_sub(min_y, park_offset)};
}

DisplayMode display_mode_of(std::string_view word) {
  for (const ModeWord& m : mode_words) {
    if (m.word == word) return m.mode;
  }
  // An unknown word falls back to the primary display.
  return DisplayMode::primary;
}

// Tries the display the mode asks for, then the primary, then the first entry. A remembered or
// chosen display that has been unplugged therefore still leads to a usable index, and only an
// empty list gives nullopt.
std::optional<std::size_t> pick_display(const MonitorList& list, const DisplayChoice& choice,
                                        std::string_view last_display) {
  if (list.entries.empty()) return std::nullopt;
  std::optional<std::size_t> found;
  switch (choice.mode) {
    case DisplayMode::mouse:
    case DisplayMode::agent:
      found = by_label(list, last_display);
      break;
    case DisplayMode::screen:
      found = by_label(list, choice.display_id);
      break;
    case DisplayMode::primary:
    case DisplayMode::every:
      break;
  }
  if (found) return found;
  // The index is checked against the list, since the caller uses the result as a subscript.
  if (list.primary && *list.primary < list.entries.size()) return list.primary;
  return 0;
}

double float_gap_px(std::string_view float_gap) {
  for (const GapWord& g : gap_words) {
    if (g.word == float_gap) return g.gap;
  }
  return medium_gap;
}

// Centres the window on the display's top edge. On a 2560 wide display at x 0 with scale 1.5, a
// width of 680 covers 1020 pixels, so x is 1280 - 510 = 770. Floating with the "close" gap puts y
// at 4 * 1.5 = 6 below the display's top.
std::pair<double, double> attached_origin(const MonitorEntry& display, double width, bool floating,
                                          std::string_view float_gap) {
  const double s = usable_scale(display.scale);
  const double centre = static_cast<double>(display.x) + static_cast<double>(display.width) * 0.5;
  double x = centre - width * s * 0.5;
  if (!std::isfinite(width) || !std::isfinite(centre)) x = 0;
  double y = display.y;
  if (floating) y = static_cast<double>(display.y) + float_gap_px(float_gap) * s;
  return {x, y};
}

// The saved value is the window's centre, while the result is its left edge. On a 1920 wide
// display at 0, a width of 680 at scale 1 allows centres from 340 to 1580; a saved 1800 is pulled
// back to 1580 and gives x = 1240. Without a saved value the window is centred.
double float_x(double display_x, double display_width, std::optional<double> saved, double width, double scale) {
  const double half = width * scale * 0.5;
  const double lo = display_x + half;
  double hi = display_x + display_width - half;
  // A window wider than the display would put hi below lo, which std::clamp does not allow. Using
  // lo for both pins the left edge to the display's left edge.
  if (std::isnan(hi) || lo > hi) hi = lo;
  const double centre = saved && std::isfinite(*saved) ? std::clamp(*saved, lo, hi) : (lo + hi) / 2;
  if (!std::isfinite(width) || !std::isfinite(centre)) return 0;
  return centre - half;
}

std::vector<std::pair<double, double>> mirror_spots(const MonitorList& list, double width, double height,
                                                    std::string_view style, std::string_view desk_home, bool floating,
                                                    std::string_view float_gap) {
  std::vector<std::pair<double, double>> out;
  if (!std::isfinite(width) || list.entries.empty()) return out;
  // When the primary is unknown the first display is left out, the same fallback pick_display
  // uses.
  const std::size_t primary = list.primary.value_or(0);
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    if (i == primary) continue;
    const MonitorEntry& d = list.entries[i];
    if (style == "desk" && width > 0 && std::isfinite(height)) {
      const double s = usable_scale(d.scale);
      const double m = 16 * s;
      const double left = d.x + m;
      const double top = d.y + m;
      // Desk mirrors sit in a bottom corner, 16 units from the edges. A 680 by 460 window on a
      // 1920 by 1080 display at (0, 0) with scale 1 gets x = 1920 - 680 - 16 = 1224 and y = 1080 -
      // 460 - 16 = 604. The maximum keeps the top left corner of an oversized window on the
      // display.
      double x = desk_home == "left" ? left : std::max(left, d.x + static_cast<double>(d.width) - width * s - m);
      double y = std::max(top, d.y + static_cast<double>(d.height) - height * s - m);
      if (std::isnan(x)) x = left;
      if (std::isnan(y)) y = top;
      out.emplace_back(x, y);
    } else {
      out.push_back(attached_origin(d, width, floating, float_gap));
    }
  }
  return out;
}

std::pair<std::int32_t, std::int32_t> physical_size(double width, double height, double scale) {
  // At least one pixel per side, so a tiny size does not round to zero.
  return {std::max(round_i32(width * scale), 1), std::max(round_i32(height * scale), 1)};
}

// Tells whether the window already has the wanted bounds, give or take 1 pixel in position and 2
// in size. An unknown position or size, or an unusable scale, counts as not there.
bool already_there(std::optional<std::pair<std::int32_t, std::int32_t>> outer_position,
                   std::optional<std::pair<std::uint32_t, std::uint32_t>> outer_size, double scale, double x, double y,
                   double width, double height) {
  if (!outer_position || !outer_size || !positive_finite(scale)) return false;
  // Compared in 64 bits, because the difference of two 32-bit values can exceed 32 bits.
  const auto near = [](std::int64_t a, std::int64_t b, std::int64_t slack) { return std::llabs(a - b) <= slack; };
  const std::int64_t tw = std::max<std::uint32_t>(round_u32(width * scale), 1);
  const std::int64_t th = std::max<std::uint32_t>(round_u32(height * scale), 1);
  return near(outer_position->first, round_i32(x), 1) && near(outer_position->second, round_i32(y), 1) &&
         near(outer_size->first, tw, 2) && near(outer_size->second, th, 2);
}

// Gives the box the window is cut to, in window pixels. It spans the usable hit rectangles if
// there are some, else it is the requested size centred at the top. nullopt means that no box with
// an area could be formed. The result stays inside the window.
std::optional<RegionBox> window_region(std::int32_t window_width, std::int32_t window_height, double request_width,
                                       double request_height, double scale, const std::vector<HitBox>& rects) {
  if (window_width <= 0 || window_height <= 0 || !positive_finite(scale)) return std::nullopt;
  bool any = false;
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  for (const HitBox& r : rects) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h) || r.w <= 0 ||
        r.h <= 0) {
      continue;
    }
    // The first usable rectangle sets the bounds; starting from zeros would always pull the
    // window's corner into the box.
    if (!any) {
      min_x = r.x, min_y = r.y, max_x = r.x + r.w, max_y = r.y + r.h;
      any = true;
    } else {
      min_x = std::min(min_x, r.x), min_y = std::min(min_y, r.y);
      max_x = std::max(max_x, r.x + r.w), max_y = std::max(max_y, r.y + r.h);
    }
  }
  if (any && min_x < max_x && min_y < max_y) {
    double uh = max_y - min_y;
    // The box may reach down to the requested height but is never shorter than the rectangles. A
    // rectangle at 176, 0 of 328 by 40 with a request height of 40 and scale 1.5 gives left 264,
    // width 492 and height 60.
    if (std::isfinite(request_height) && request_height > uh) uh = request_height;
    std::int32_t rw = round_i32((max_x - min_x) * scale);
    std::int32_t rh = round_i32(uh * scale);
    if (rw <= 0 || rh <= 0) return std::nullopt;
    std::int32_t left = round_i32(min_x * scale);
    if (left < 0) {
      // The part left of the window is cut off: left -10 with width 100 becomes left 0 with width
      // 90, so the right edge stays in place.
      rw = sat_add(rw, left);
      left = 0;
    }
    rw = std::min(sat_sub(window_width, left), rw);
    // Also catches a box that starts beyond the window's right edge, where the remaining width is
    // zero or negative.
    if (rw <= 0) return std::nullopt;
    std::int32_t top = round_i32(min_y * scale);
    if (top < 0) {
      rh = sat_add(rh, top);
      top = 0;
    }
    rh = std::min(sat_sub(window_height, top), rh);
    if (rh <= 0) return std::nullopt;
    return RegionBox{left, top, rw, rh};
  }
  if (!std::isfinite(request_width) || !std::isfinite(request_height)) return std::nullopt;
  const std::int32_t rw = round_i32(request_width * scale);
  const std::int32_t rh = round_i32(request_height * scale);
  if (rw <= 0 || rh <= 0) return std::nullopt;
  const std::int32_t width = std::min(window_width, rw);
  // A request of 680 at scale 1 in a window 1020 pixels wide gives left (1020 - 680) / 2 = 170.
  const std::int32_t left = std::max((window_width - width) / 2, 0);
  return RegionBox{left, 0, width, std::min(window_height, rh)};
}

// Keeps each rectangle as its own box, in input order, where window_region would also cover the
// space between them.
std::vector<RegionBox> shape_boxes(std::int32_t window_width, std::int32_t window_height, double scale,
                                   const std::vector<HitBox>& rects) {
  std::vector<RegionBox> out;
  if (window_width <= 0 || window_height <= 0 || !positive_finite(scale)) return out;
  for (const HitBox& r : rects) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h) || r.w <= 0 ||
        r.h <= 0) {
      continue;
    }
    // Left and top round down, right and bottom round up, so a partly covered pixel belongs to the
    // box: x 10.5 with width 20 at scale 1.5 runs from 15.75 to 45.75 and becomes 15 to 46.
    // Clamping to the window comes before the integer casts, so the values fit.
    const double left = std::clamp(std::floor(r.x * scale), 0.0, static_cast<double>(window_width));
    const double top = std::clamp(std::floor(r.y * scale), 0.0, static_cast<double>(window_height));
    const double right = std::clamp(std::ceil((r.x + r.w) * scale), 0.0, static_cast<double>(window_width));
    const double bottom = std::clamp(std::ceil((r.y + r.h) * scale), 0.0, static_cast<double>(window_height));
    // Drops rectangles that lie wholly outside the window, which clamping has reduced to nothing.
    if (right <= left || bottom <= top) continue;
    out.push_back({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)});
  }
  return out;
}

// Rewrites boxes as horizontal bands that cover the same area without overlap, ordered from top to
// bottom and then left to right. Boxes of 10 by 10 at (0, 0) and (5, 5) have edges 0, 5, 10 and 15
// and give three bands: x 0 to 10, x 0 to 15 and x 5 to 15, each 5 high.
std::vector<RegionBox> banded(const std::vector<RegionBox>& rects) {
  std::vector<std::int64_t> edges;
  for (const RegionBox& r : rects) {
    if (r.width <= 0 || r.height <= 0) continue;
    edges.push_back(r.top);
    // Widened before adding, since top plus height may pass the 32-bit limit.
    edges.push_back(static_cast<std::int64_t>(r.top) + r.height);
  }
  std::sort(edges.begin(), edges.end());
  // Repeated edges would make bands of no height.
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  struct Band {
    std::int64_t top = 0, bottom = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  };
  std::vector<Band> bands;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const std::int64_t top = edges[i], bottom = edges[i + 1];
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const RegionBox& r : rects) {
      if (r.width <= 0 || r.height <= 0) continue;
      // Every top and bottom is an edge, so a box covers a band completely or not at all and no
      // partial case is needed.
      if (r.top <= top && static_cast<std::int64_t>(r.top) + r.height >= bottom) {
        spans.emplace_back(r.left, static_cast<std::int64_t>(r.left) + r.width);
      }
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    for (const auto& s : spans) {
      // Spans that only touch are joined too: 0 to 10 and 10 to 20 become 0 to 20. Sorting by left
      // edge makes a look at the last merged span enough.
      if (!merged.empty() && s.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, s.second);
      } else {
        merged.push_back(s);
      }
    }
    // A vertical gap between boxes yields no band.
    if (merged.empty()) continue;
    // Adjacent bands with the same spans grow into one, which undoes cuts made by the edges of
    // boxes lying inside others. The bottom must meet the new top, or a gap would be filled in.
    if (!bands.empty() && bands.back().bottom == top && bands.back().spans == merged) {
      bands.back().bottom = bottom;
    } else {
      bands.push_back({top, bottom, std::move(merged)});
    }
  }
  std::vector<RegionBox> out;
  for (const Band& b : bands) {
    for (const auto& [left, right] : b.spans) {
      out.push_back({static_cast<std::int32_t>(left), static_cast<std::int32_t>(b.top),
                     static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(b.bottom - b.top)});
    }
  }
  return out;
}

}  // namespace tamboa::place
