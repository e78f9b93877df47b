#pragma once
// Diagnostics around the Dorvel windows, written only while the pointer log
// (TAM_BOA_POINTER_LOG) is on: the window events of a Dorvel window, the
// dump of the program's own windows, the "caption n=" lines, and the paint
// check after a drop, which copies the screen under the window and asks the
// page what it shows. They change nothing but the log, except that a Dorvel
// window found with a caption is stripped of it again.
#include "desktop/native/dorvel/dorvel_shell.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamboa::pointer {

// Whether TAM_BOA_POINTER_LOG switched the window log on for this run.
bool pointer_log_on();

// "caption n=<k> <line>" with the run's next number; not counted against
// the window log's budget.
void log_caption(place::DorvelShell& d, std::string_view line);

// The Dorvel label recorded for a native window; empty when there is none.
std::string log_window_message(const place::DorvelShell& d, std::uint64_t handle);

// A Dorvel window that a window manager may give a title bar; false for
// any other label and when the display server cannot tell.
bool has_caption(place::DorvelShell& d, std::string_view label);

// Main thread. One "windows reason=…" line per window of this process on
// the screen, then a "caption n=" line for each one that should have no
// caption and has one.
void enum_own_windows(place::DorvelShell& d, std::string_view reason);

// Main thread: what the window procedure did on Windows, for the events of
// a Dorvel window: a line per event, the mouse activation's line on a
// press, and after a map, focus or state change a caption stripped again.
void window_event(place::DorvelShell& d, const shell::WindowEvent& event);

// The number of pixels at least 4 px inside the edges that differ from the
// border ring's median colour by 48 or more (the sum over blue, green and
// red); nothing when `rows` is short or no ring pixel was sampled. Rows are
// top-down, four bytes a pixel, the colour in the first three.
std::optional<std::int64_t> sample_pixels(std::span<const std::uint8_t> rows, std::uint32_t width,
                                          std::uint32_t height);

// Main thread: one paint check, `t` ms after the drop.
void paint_check(place::DorvelShell& d, std::uint32_t t);
// The script the check runs in the `dorvel` page: after 500 ms it sends
// "paint-check t=…" through `dorvel_log`.
std::string paint_check_script(std::uint32_t t);

struct PaintCheckTimes {
  std::chrono::milliseconds first{150};
  std::chrono::milliseconds second{1000};
};
// The body of one paint check thread, started after a drop while the
// pointer log is on: it sleeps and posts the checks for 150 and 1000 ms.
void paint_check_thread_main(place::DorvelShell& d, PaintCheckTimes times = {});

}  // namespace tamboa::pointer
