#pragma once
// The status driver's decisions as plain rules over what one tick saw: the
// page's liveness, the end of an hour's hiding, the full-screen cover with
// its hysteresis, and the keys that tell whether the window must be placed
// again. dorvel::driver_task (app/status_driver) feeds them and acts.
#include "desktop/native/dorvel/monitors.hpp"
#include "platform/shell/screen_shell.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::dorvel {

inline constexpr std::chrono::milliseconds driver_period{250};
inline constexpr std::chrono::milliseconds relocate_pause{140};
inline constexpr std::chrono::milliseconds follow_hold{400};
// A page silent this long is not kept live by the driver.
inline constexpr std::chrono::milliseconds page_silence_limit{15000};
// Ticks in a row the same full-screen window must be seen.
inline constexpr std::uint8_t cover_ticks = 4;
// How far inside a display's edge a covering window may stand.
inline constexpr std::int32_t cover_slack = 8;

using SteadyTime = std::chrono::steady_clock::time_point;

struct DriverState {
  std::optional<std::string> placement_key;
  std::string display_signature;
  bool hidden_by_cover = false;
  SteadyTime hidden_since{};
  bool line_cover = false;
  std::uint64_t candidate_fingerprint = 0;
  std::uint8_t candidate_count = 0;
  std::string follow_candidate;
  SteadyTime follow_candidate_since{};
  // The window goes to the pointer's display: its motion keeps the driver
  // awake.
  bool follows_pointer = false;
};

DriverState driver_start_state(SteadyTime now);

// After this many ticks without screen activity the driver may rest until
// the next activity: twice what the cover's count needs.
inline constexpr int driver_quiet_ticks = 2 * cover_ticks;
// A resting driver looks this often whether a card came.
inline constexpr std::chrono::seconds driver_rest_check{1};
// Whether nothing the driver keeps can change without screen activity: no
// card waits (a hung page must still be found), no hour's hiding runs
// out, no cover and no count toward one. (A display follow on hold ends
// within the quiet ticks; a moving pointer is activity.)
bool driver_may_rest(const DriverState& state, bool cards_waiting, std::uint64_t hidden_until);

struct ForegroundFacts {
  std::string klass = "none";
  std::string rect = "none";
  std::string image = "none";
  std::string monitor = "none";
  std::string work = "none";
  std::string zoomed = "none";
  std::string style = "none";
  std::string quns = "none";
  std::uint64_t fingerprint = 0;
  bool candidate = false;
  bool operator==(const ForegroundFacts&) const = default;
};

ForegroundFacts driver_state_default();

// A display for the cover rule: physical pixels, right and bottom
// exclusive; the work area when known.
struct DisplayBox {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::optional<shell::Rect> work;
};

std::vector<DisplayBox> display_boxes(const std::vector<shell::ScreenDisplay>& displays);

// What the tick knows of the active window beyond the shell's record.
struct ForegroundInput {
  shell::ActiveWindow window;
  bool own = false;    // one of the program's own windows
  std::string image;   // the owner's program file name; empty: unknown
};

// Some display is covered within cover_slack on every side.
bool covers_display(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                    const std::vector<DisplayBox>& displays);

std::uint64_t cover_fingerprint(std::uint64_t handle, std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom);

// The facts of the active window; the default when there is none or its
// rectangle cannot be read.
ForegroundFacts foreground_facts(const std::optional<ForegroundInput>& input,
                                 const std::vector<DisplayBox>& displays);

// Counts the same candidate on consecutive ticks; true once the cover is
// wanted (cover_ticks in a row).
bool count_cover_candidate(DriverState& state, const ForegroundFacts& facts);

enum class CoverAction { hide, line, none };

// Over a full-screen window the window steps aside: while cards wait it
// shrinks to the line (so a waiting request stays in sight), else it hides,
// except in desk style, where the pet stays.
CoverAction cover_action(bool cover_wanted, bool hide_fullscreen, bool desk_style, bool cards_waiting);

std::string cover_hide_line(const ForegroundFacts& facts);

// Step 1 of a tick.
enum class Liveness { hand_back, refresh, stale, leave };
struct LivenessInput {
  bool window_exists = false;
  bool page_live = false;
  bool selftest_paused = false;
  std::uint64_t hidden_until = 0;
  std::uint64_t unix_now = 0;
  std::int64_t heartbeat_ms = 0;  // steady milliseconds; 0: never
  std::int64_t now_ms = 0;        // steady milliseconds
};
// hand_back: the window is gone (the caller clears the live flag once);
// refresh: the page is live and spoke recently; stale: it is live but has
// been silent past the limit, so nothing may wait for it; leave: hidden,
// paused or not live.
Liveness liveness(const LivenessInput& in);

// A finite hiding whose second has come.
bool hour_over(std::uint64_t hidden_until, std::uint64_t unix_now);

std::string display_signature(const place::MonitorList& list);

// The line across the top of the display: "line:<x>:<y>:<width>" and its
// height (4 × the display's usable scale).
std::string line_key(const place::MonitorEntry& display);
double line_height(const place::MonitorEntry& display);

// The index of the display holding the point (x ≤ px < x + width, ...).
std::optional<std::size_t> display_at(const place::MonitorList& list, std::int32_t x, std::int32_t y);

struct DeskSpotKey {
  std::string id;
  double x = 0, y = 0;
  bool left = false;
};
std::string desk_key(std::string_view desk_home, std::string_view desk_side, std::string_view display_mode,
                     std::string_view display_id, std::optional<std::size_t> pointer_display,
                     const std::vector<DeskSpotKey>& spots, const place::MonitorList& list);

std::string follow_key(std::string_view display_mode, std::string_view display_id, const place::MonitorEntry& target,
                       std::size_t display_count, std::string_view style, std::string_view float_gap,
                       std::optional<double> float_x);

// The mouse mode's hold: a move to another display waits until the pointer
// has stayed there follow_hold, and while cards wait or the user types.
// Keeps the follow candidate; true when the move is held back.
bool follow_held(DriverState& state, std::string_view target, SteadyTime now, bool cards_waiting, bool typing);

// The primary display, else the first; none for an empty list.
const place::MonitorEntry* primary_or_first(const place::MonitorList& list);
const place::MonitorEntry* display_named(const place::MonitorList& list, std::string_view label);

}  // namespace tamboa::dorvel
