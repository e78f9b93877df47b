#pragma once
// Where the Dorvel window goes, as plain arithmetic over the display list:
// the request clamp, the park spot, the display pick, the attached origin,
// the floating window's dragged x, the mirror spots, the skip test and the
// window region.
#include "desktop/native/dorvel/monitors.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamboa::place {

inline constexpr double min_request = 40;
inline constexpr double max_request = 720;
inline constexpr std::int32_t park_offset = 8000;

// Each requested side is kept within [40, 720].
double clamp_request(double side);

// Far outside every display: the smallest display x and y minus 8000.
std::pair<std::int32_t, std::int32_t> park_origin(const MonitorList& list);

enum class DisplayMode : std::uint8_t { primary = 0, mouse = 1, agent = 2, screen = 3, every = 4 };
DisplayMode display_mode_of(std::string_view word);

struct DisplayChoice {
  DisplayMode mode = DisplayMode::primary;
  std::string display_id;
};

// The display to place on; none only for an empty list.
std::optional<std::size_t> pick_display(const MonitorList& list, const DisplayChoice& choice,
                                        std::string_view last_display);

// The gap below the top edge of a floating window: 36, 4, else 10.
double float_gap_px(std::string_view float_gap);

std::pair<double, double> attached_origin(const MonitorEntry& display, double width, bool floating,
                                          std::string_view float_gap);

double float_x(double display_x, double display_width, std::optional<double> float_x, double width, double scale);

// The mirrors' spots: one for each display but the primary, in list order.
std::vector<std::pair<double, double>> mirror_spots(const MonitorList& list, double width, double height,
                                                    std::string_view style, std::string_view desk_home, bool floating,
                                                    std::string_view float_gap);

// True when the window's outer rectangle already matches the target within
// 1 px in position and 2 px in size; nothing is known: false.
bool already_there(std::optional<std::pair<std::int32_t, std::int32_t>> outer_position,
                   std::optional<std::pair<std::uint32_t, std::uint32_t>> outer_size, double scale, double x, double y,
                   double width, double height);

// The physical size a logical one becomes: at least 1 px.
std::pair<std::int32_t, std::int32_t> physical_size(double width, double height, double scale);

struct RegionBox {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const RegionBox&) const = default;
};

struct HitBox {
  double x = 0, y = 0, w = 0, h = 0;
};

// The main window's visible part in window coordinates: the union box of
// the usable hit rectangles (at least the requested height tall), or the
// requested size centred at the top; none when nothing can be drawn.
std::optional<RegionBox> window_region(std::int32_t window_width, std::int32_t window_height, double request_width,
                                       double request_height, double scale, const std::vector<HitBox>& rects);

// Without a compositor the window shows only these pixels: each usable
// rectangle (CSS pixels) scaled, rounded outwards and cut to the window;
// physical pixels relative to the window.
std::vector<RegionBox> shape_boxes(std::int32_t window_width, std::int32_t window_height, double scale,
                                   const std::vector<HitBox>& rects);

// The pixels the rectangles cover, written as the display server keeps a
// region: bands from the top down, each a row of disjoint spans from the
// left, a band equal to the one just above joined to it. Two lists cover
// the same pixels exactly when their banded forms are equal.
std::vector<RegionBox> banded(const std::vector<RegionBox>& rects);

}  // namespace tamboa::place
