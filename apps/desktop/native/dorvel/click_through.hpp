#pragma once
// The page's hit rectangles and the click-through that follows them: over
// content the window takes clicks, elsewhere they fall to the windows below.
#include "desktop/native/dorvel/dorvel_shell.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tamboa::pointer {

// The command's body on the main thread; an error text when `rects` (or
// the painted `outline`, when given) cannot be read (nothing changes then).
// The outline is what the page paints, as rectangles: without a compositor
// the window is cut to it.
std::optional<std::string> set_hit_rects(place::DorvelShell& d, const nlohmann::json& rects,
                                         const nlohmann::json* outline = nullptr);

bool hit_test(place::DorvelShell& d, std::string_view label);

// What the hit test and the click-through read of the pointer and of one
// window: read once for both, each read being a question to the display
// server.
struct WindowReading {
  std::optional<shell::PointerState> cursor;
  std::optional<shell::Rect> rect;  // the server's
  double scale = 1;
};
WindowReading read_window(place::DorvelShell& d, std::string_view label,
                          const std::optional<shell::PointerState>& cursor);
bool hit_test(place::DorvelShell& d, std::string_view label, const WindowReading& seen);
void update_click_through(place::DorvelShell& d, std::string_view label, bool inside, const WindowReading& seen);
// Reads the window once and applies its click-through from the hit test.
void hit_test_closure(place::DorvelShell& d, std::string_view label);
// Through: an empty input shape, every click passes; else the whole window.
void set_ex_transparent(place::DorvelShell& d, std::string_view label, bool through);

// What the previous pointer pass saw. A pass runs when the pointer moved or
// a button changed, the placement changed, the Dorvel windows' visibility
// or the focused window changed, a drag runs, or `due` has gone by since
// the last one; a still pointer over a settled window costs one pointer
// read a tick. While every Dorvel window is hidden only a button (or a
// drag) runs one.
struct PollState {
  std::optional<shell::PointerState> pointer;
  place::PlacementRequest request;
  std::uint64_t generation = 0;
  std::chrono::steady_clock::time_point last_pass{};
  std::chrono::steady_clock::time_point last_change{};
  bool passed = false;
  // The left press point until its release.
  std::optional<std::pair<int, int>> press;
  // `dorvel` visible 0 or 1, 2 while it does not exist; bit i for the
  // mirror `dorvel-<i+2>` visible.
  std::uint8_t main_visible = 2;
  std::uint8_t mirrors_visible = 0;
  std::optional<std::uint64_t> focused;
  // Of the last pass run: the windows are to be put back on top (the
  // windows, the placement or the focus changed, or the pass was due).
  bool refresh = false;
};
inline constexpr std::chrono::milliseconds pass_due_after{500};
// A compact window under a pointer that has not moved for this long is
// polled at the slow period: the first movement brings the fast one back.
inline constexpr std::chrono::milliseconds still_after{2000};

// A pointer farther than this from every shown Dorvel window cannot reach
// one before the next slow tick at a hand's pace.
inline constexpr int near_window = 200;

// The period until the next tick: `fast` while the pointer moves near a
// shown Dorvel window, a drag runs or the window shows more than its
// compact bar (a card, the list); `slow` once the pointer has been still
// over a compact window, or while it moves far from every shown window
// (a click between two ticks is still seen).
std::chrono::milliseconds next_poll(const place::DorvelShell& d, const PollState& state,
                                    std::chrono::steady_clock::time_point now, std::chrono::milliseconds fast,
                                    std::chrono::milliseconds slow);

// Whether the poll may rest until the screen reports activity (a button,
// a key, the pointer moving, a window coming, going or restacking, the
// active window changing): the pointer has been still over a compact
// window, no drag runs and no height repair is pending. Nothing a pass
// would do can change until then, so the timed passes rest too.
bool poll_may_rest(const place::DorvelShell& d, const PollState& state, std::chrono::steady_clock::time_point now);

// Main thread: whether this tick runs a pass; the state moves on when it does.
bool pass_wanted(place::DorvelShell& d, PollState& state, std::chrono::steady_clock::time_point now);

inline constexpr const char* bad_rects_error = "invalid args `rects` for command `set_hit_rects`";
inline constexpr const char* bad_outline_error = "invalid args `outline` for command `set_hit_rects`";

}  // namespace tamboa::pointer
