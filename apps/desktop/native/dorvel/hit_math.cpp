/*
 * Reads the page's hit rectangles from JSON, drops the unusable ones and tests a cursor against
 * the rest in screen pixels. When there are no rectangles to go by, a coarser test uses the window
 * and the box the page asked for. Nothing is kept between calls, and both tests share the same
 * half-open edges.
 */
#include "desktop/native/dorvel/hit_math.hpp"

#include "desktop/native/dorvel/pixels.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

namespace tamboa::pointer {
namespace {

std::optional<HitRectIn> one_rect(const nlohmann::json& item) {
  std::array<double, 4> v{};
  if (item.is_array()) {
    if (item.size() != 4) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
      if (!item[i].is_number()) return std::nullopt;
      v[i] = item[i].get<double>();
    }
  } else if (item.is_object()) {
    // The order matches the fields of HitRectIn, because both forms fill the same array by
    // position.
    static constexpr std::array<const char*, 4> keys{"x", "y", "w", "h"};
    for (std::size_t i = 0; i < 4; ++i) {
      auto it = item.find(keys[i]);
      if (it == item.end() || !it->is_number()) return std::nullopt;
      v[i] = it->get<double>();
    }
  } else {
    return std::nullopt;
  }
  return HitRectIn{v[0], v[1], v[2], v[3]};
}

bool inside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t right,
            std::int32_t bottom) {
  // The right and bottom edges are outside: left 10 and right 20 hold 10 to 19, and a box of zero
  // or negative size holds nothing.
  return left <= x && x < right && top <= y && y < bottom;
}

}  // namespace

std::optional<std::vector<HitRectIn>> parse_hit_rects(const nlohmann::json& rects) {
  if (!rects.is_array()) return std::nullopt;
  std::vector<HitRectIn> out;
  for (const nlohmann::json& item : rects) {
    auto r = one_rect(item);
    // One unreadable item refuses the whole list, whereas an empty array is a valid, empty result.
    if (!r) return std::nullopt;
    out.push_back(*r);
  }
  return out;
}

std::vector<HitRectIn> usable_hit_rects(const std::vector<HitRectIn>& rects) {
  std::vector<HitRectIn> out;
  for (const HitRectIn& r : rects) {
    if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h) && r.w > 0 && r.h > 0) {
      out.push_back(r);
    }
  }
  return out;
}

bool over_rects(const ScreenBox& window, double scale, const std::vector<HitRectIn>& rects, std::int32_t cursor_x,
                std::int32_t cursor_y) {
  using place::round_i32;
  using place::sat_add;
  if (!place::positive_finite(scale)) return false;
  for (const HitRectIn& r : rects) {
    const std::int32_t left = sat_add(window.left, round_i32(r.x * scale));
    const std::int32_t top = sat_add(window.top, round_i32(r.y * scale));
    // The far edge is rounded as a whole, so touching rectangles stay touching. At scale 1.2, x 3
    // and w 3 end at 7.2, so 7, where a neighbour at x 6 begins; adding a rounded width of 4 to
    // the left edge 4 would give 8.
    const std::int32_t right = sat_add(window.left, round_i32((r.x + r.w) * scale));
    const std::int32_t bottom = sat_add(window.top, round_i32((r.y + r.h) * scale));
    if (inside(cursor_x, cursor_y, left, top, right, bottom)) return true;
  }
  return false;
}

bool over_window_or_request(const ScreenBox& window, std::int32_t cursor_x, std::int32_t cursor_y,
                            double request_width, double request_height, double scale, std::uint8_t desk_anchor) {
  using place::round_i32;
  using place::sat_add;
  using place::sat_sub;
  // Tested first, so a hit inside the window counts even if the request or scale is unusable.
  if (inside(cursor_x, cursor_y, window.left, window.top, window.right, window.bottom)) return true;
  if (!std::isfinite(request_width) || !std::isfinite(request_height) || !place::positive_finite(scale)) return false;
  const std::int32_t bw = round_i32(request_width * scale);
  const std::int32_t bh = round_i32(request_height * scale);
  std::int32_t left = 0, top = 0;
  if (desk_anchor == 0) {
    // A request wider than the window sticks out equally on both sides: a window from 100 to 500
    // with a 600 wide box gives 100 + (400 - 600) / 2 = 0, so 0 to 600.
    left = sat_add(window.left, sat_sub(sat_sub(window.right, window.left), bw) / 2);
    top = window.top;
  } else {
    if (bw <= 0 || bh <= 0) return false;
    left = desk_anchor == 1 ? sat_sub(window.right, bw) : window.left;
    // Desk boxes keep their bottom on the window's bottom edge and grow upwards.
    top = sat_sub(window.bottom, bh);
  }
  return inside(cursor_x, cursor_y, left, top, sat_add(left, bw), sat_add(top, bh));
}

}  // namespace tamboa::pointer
