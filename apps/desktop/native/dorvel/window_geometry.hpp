#pragma once
// Moving, sizing and restyling windows on the main thread from any thread,
// and the geometry queries placement needs. Positions are physical pixels
// on the virtual screen; sizes given to set_bounds are logical (the page's
// CSS pixels) and scaled by the window's scale factor.
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/monitors.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tamboa::place {

inline constexpr std::chrono::milliseconds set_bounds_wait{100};
// How long a question to the main thread (a lookup, a geometry read) from
// another thread waits for its answer: the main thread answers at once
// unless it is busy (a page loading), so this only guards against a hang.
inline constexpr std::chrono::milliseconds geometry_wait{1000};

// On the main thread at once; elsewhere posted, waited for at most `wait`.
// `decided_under` is the reveal generation the placement was worked out
// under: once the window has been revealed since, the placement is stale
// (a park would take a shown window off every display) and is dropped.
void set_bounds(DorvelShell& d, std::string_view label, double x, double y, double width, double height,
                std::string_view reason, std::uint64_t decided_under,
                std::chrono::milliseconds wait = set_bounds_wait);
// The main-thread body: stale test, skip test, log line, move above others
// without activating, stale rectangles and the stale event, click-through
// again.
void set_bounds_now(DorvelShell& d, std::string_view label, double x, double y, double width, double height,
                    std::string_view reason, std::uint64_t decided_under);

void raise_on_main_thread(DorvelShell& d, std::string_view label);
void apply_attributes_on_main(DorvelShell& d, std::string_view label);
void apply_region_on_main(DorvelShell& d, std::string_view label);
void set_window_rect_on_main(DorvelShell& d, std::string_view label, double x, double y, double width,
                             double height);

std::optional<std::pair<std::int32_t, std::int32_t>> outer_position(DorvelShell& d, std::string_view label);
std::optional<std::pair<std::uint32_t, std::uint32_t>> outer_size(DorvelShell& d, std::string_view label);
std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size(DorvelShell& d, std::string_view label);
std::optional<double> scale_factor(DorvelShell& d, std::string_view label);
WorkAreaList monitor_geometry(DorvelShell& d);
// The display list and a window's existence, asked on the main thread.
MonitorList monitors_on_main(DorvelShell& d);
bool window_exists(DorvelShell& d, std::string_view label);
// The pointer's position, physical pixels; none when it cannot be read.
std::optional<std::pair<int, int>> cursor_position(DorvelShell& d);

void log_place(DorvelShell& d, std::string_view label, std::string_view reason, double x, double y, double width,
               double height);
bool log_set_bounds(DorvelShell& d, std::string_view label, double width, double height);

// "place reason=… style=… gap=… x=… y=… w=… h=… scale=…"
std::string place_line(std::string_view reason, std::string_view style, std::string_view gap, double x, double y,
                       double width, double height, double scale);

}  // namespace tamboa::place
