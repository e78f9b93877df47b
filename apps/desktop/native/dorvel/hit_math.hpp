#pragma once
// The page's hit rectangles as it sends them, and whether a cursor is over
// the page's content, as plain arithmetic.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace tamboa::pointer {

// Relative to the window's top-left corner, CSS pixels.
struct HitRectIn {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const HitRectIn&) const = default;
};

// Each item an object with "x", "y", "w", "h" (other keys ignored) or an
// array of exactly four numbers. None when `rects` cannot be read.
std::optional<std::vector<HitRectIn>> parse_hit_rects(const nlohmann::json& rects);

// The rectangles of finite values with a width and height above 0.
std::vector<HitRectIn> usable_hit_rects(const std::vector<HitRectIn>& rects);

struct ScreenBox {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The cursor is over one of the rectangles (window box in screen pixels).
bool over_rects(const ScreenBox& window, double scale, const std::vector<HitRectIn>& rects, std::int32_t cursor_x,
                std::int32_t cursor_y);

// Without trusted rectangles: inside the window, or inside the box the page
// asked for (centred at the top; for a desk anchor 1 or 2 at the bottom right
// or bottom left).
bool over_window_or_request(const ScreenBox& window, std::int32_t cursor_x, std::int32_t cursor_y,
                            double request_width, double request_height, double scale, std::uint8_t desk_anchor);

}  // namespace tamboa::pointer
