/*
 * Decides what the window driver should do, from facts passed in, without asking the system for
 * windows or the time. Facts about the active window are judged against the display boxes, counted
 * over successive ticks in the driver's state, and then turned into an action for a covering
 * window. Other rules judge the page's heartbeat, the end of a timed hide and whether the driver
 * may rest. The key builders pack placement inputs into strings, so that a changed input shows as
 * a changed string.
 */
#include "desktop/native/dorvel/driver_rules.hpp"

#include "adapters/live/text_shapers.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tamboa::dorvel {
namespace {

constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();

std::int32_t clamp32(std::int64_t v) { return static_cast<std::int32_t>(std::min(i32_max, std::max(i32_min, v))); }

std::string ltrb(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," + std::to_string(bottom);
}

// Rounded to a whole number, so changes below a pixel mostly leave a key alone; NaN and infinity
// become 0.
std::string whole(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", std::round(v));
  return buf;
}

// Gives the short form of a number, 1.25 and not 1.250000, while keeping 15 significant digits so
// that close scales remain distinct.
std::string decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

// Both times start at now, so the first waits are measured from the driver's start and not from
// the clock's zero point.
DriverState driver_start_state(SteadyTime now) {
  DriverState s;
  s.hidden_since = now;
  s.follow_candidate_since = now;
  return s;
}

ForegroundFacts driver_state_default() { return ForegroundFacts{}; }

std::vector<DisplayBox> display_boxes(const std::vector<shell::ScreenDisplay>& displays) {
  std::vector<DisplayBox> out;
  for (const auto& d : displays) {
    const auto& g = d.geometry;
    DisplayBox box{g.x, g.y, clamp32(std::int64_t{g.x} + g.width), clamp32(std::int64_t{g.y} + g.height), {}};
    // An empty work area is left unset, and foreground_facts then keeps its default text for it.
    if (d.workarea.width > 0 && d.workarea.height > 0) box.work = d.workarea;
    out.push_back(box);
  }
  return out;
}

// One display must be covered on all four sides; a window may fall short by cover_slack at each
// edge, and reaching beyond the display counts too.
bool covers_display(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                    const std::vector<DisplayBox>& displays) {
  for (const DisplayBox& d : displays) {
    if (left <= clamp32(std::int64_t{d.left} + cover_slack) && top <= clamp32(std::int64_t{d.top} + cover_slack) &&
        right >= clamp32(std::int64_t{d.right} - cover_slack) &&
        bottom >= clamp32(std::int64_t{d.bottom} - cover_slack)) {
      return true;
    }
  }
  return false;
}

// Mixes handle and edges so that a moved, resized or different window normally starts a new count.
// Negative edges are sign-extended before the shifts. Handle 1 over 0,0,1920,1080 gives
// 4295459896.
std::uint64_t cover_fingerprint(std::uint64_t handle, std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom) {
  const auto wide = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); };
  const std::uint64_t f = (handle << 32) ^ (wide(top) << 16) ^ (wide(right) << 8) ^ wide(left) ^ wide(bottom);
  // Zero is kept to mean no candidate in count_cover_candidate, so a mix that happens to be zero
  // becomes 1.
  return f == 0 ? 1 : f;
}

// Without a window or its rectangle the default facts come back, and these are used to reset the
// cover count unless they name a candidate. The text fields feed the log line; the candidate flag
// and fingerprint feed the count.
ForegroundFacts foreground_facts(const std::optional<ForegroundInput>& input,
                                 const std::vector<DisplayBox>& displays) {
  if (!input || !input->window.rect) return driver_state_default();
  const shell::ActiveWindow& w = input->window;
  const shell::Rect& r = *w.rect;
  const std::int32_t left = r.x, top = r.y;
  const std::int32_t right = clamp32(std::int64_t{r.x} + r.width), bottom = clamp32(std::int64_t{r.y} + r.height);

  ForegroundFacts f;
  f.klass = live::log_token(w.wm_class.substr(0, 64));
  f.rect = ltrb(left, top, right, bottom);
  f.image = input->image.empty() ? "none" : live::log_token(input->image);
  // The display nearest the window: the one holding its centre, else the first.
  const std::int64_t cx = (std::int64_t{left} + right) / 2, cy = (std::int64_t{top} + bottom) / 2;
  const DisplayBox* near = displays.empty() ? nullptr : &displays.front();
  for (const DisplayBox& d : displays) {
    if (cx >= d.left && cx < d.right && cy >= d.top && cy < d.bottom) {
      near = &d;
      break;
    }
  }
  if (near != nullptr) {
    f.monitor = ltrb(near->left, near->top, near->right, near->bottom);
    if (near->work) {
      const auto& a = *near->work;
      f.work = ltrb(a.x, a.y, std::int64_t{a.x} + a.width, std::int64_t{a.y} + a.height);
    }
  }
  f.zoomed = w.maximized ? "true" : "false";
  std::string style;
  if (w.caption) style = "caption";
  if (w.frame) style += style.empty() ? "thickframe" : ",thickframe";
  f.style = style.empty() ? "none" : style;
  // No notification state on Linux: a full-screen active window is what a
  // presentation or a game looks like here.
  const bool busy = w.fullscreen;
  f.quns = busy ? "busy" : "none";

  const bool framed = w.caption || w.frame;
  // A window without caption or frame qualifies by covering a display. A framed one must also be
  // full screen and not maximised, so an ordinary maximised window does not hide Dorvel. Our own
  // windows and the desktop or dock are left out.
  f.candidate = !input->own && !w.desktop_or_dock && covers_display(left, top, right, bottom, displays) &&
                (!framed || (!w.maximized && busy));
  if (f.candidate) f.fingerprint = cover_fingerprint(w.id, left, top, right, bottom);
  return f;
}

// The same window has to be seen on cover_ticks ticks in a row. Fingerprints A, A, B give counts
// 1, 2, 1, and a tick without a candidate returns the count to 0, so a passing window does not
// trigger a cover.
bool count_cover_candidate(DriverState& state, const ForegroundFacts& facts) {
  if (facts.candidate && facts.fingerprint != 0) {
    if (facts.fingerprint == state.candidate_fingerprint) {
      if (state.candidate_count < 255) ++state.candidate_count;
    } else {
      state.candidate_fingerprint = facts.fingerprint;
      state.candidate_count = 1;
    }
  } else {
    state.candidate_fingerprint = 0;
    state.candidate_count = 0;
  }
  return state.candidate_count >= cover_ticks;
}

// Waiting cards are tested before the style, so they bring the line in desk style too; without
// cards a desk window stays as it is.
CoverAction cover_action(bool cover_wanted, bool hide_fullscreen, bool desk_style, bool cards_waiting) {
  if (!cover_wanted || !hide_fullscreen) return CoverAction::none;
  if (cards_waiting) return CoverAction::line;
  return desk_style ? CoverAction::none : CoverAction::hide;
}

std::string cover_hide_line(const ForegroundFacts& f) {
  return "cover hide image=" + f.image + " class=" + f.klass + " rect=" + f.rect + " monitor=" + f.monitor +
         " work=" + f.work + " zoomed=" + f.zoomed + " style=" + f.style + " quns=" + f.quns;
}

// The order matters: a missing window is handed back whatever else is true, and a paused or hidden
// page is left alone before its heartbeat is judged, so its silence is not taken for a hang.
Liveness liveness(const LivenessInput& in) {
  if (!in.window_exists) return Liveness::hand_back;
  if (!in.page_live || in.selftest_paused || in.hidden_until > in.unix_now) return Liveness::leave;
  // A heartbeat of 0 means none has been recorded and counts as stale at once.
  if (in.heartbeat_ms == 0 || in.now_ms - in.heartbeat_ms >= page_silence_limit.count()) return Liveness::stale;
  return Liveness::refresh;
}

// Zero means not hidden and the largest value means no end, so neither ever runs out. An end of
// 500 is over at 500, not at 501.
bool hour_over(std::uint64_t hidden_until, std::uint64_t unix_now) {
  return hidden_until != 0 && hidden_until != std::numeric_limits<std::uint64_t>::max() && hidden_until <= unix_now;
}

// Built from label and size in list order. Positions are left out, so moving a display without
// resizing it gives the same text.
std::string display_signature(const place::MonitorList& list) {
  std::string out;
  for (const auto& e : list.entries) {
    if (!out.empty()) out += "|";
    out += e.label + ":" + std::to_string(e.width) + "x" + std::to_string(e.height);
  }
  return out;
}

std::string line_key(const place::MonitorEntry& display) {
  return "line:" + std::to_string(display.x) + ":" + std::to_string(display.y) + ":" + std::to_string(display.width);
}

// Four logical pixels: 6 at scale 1.5. A scale below 1 or not finite gives 4.
double line_height(const place::MonitorEntry& display) {
  const double s = display.scale;
  return std::isfinite(s) && s >= 1 ? 4 * s : 4;
}

// Right and bottom edges are exclusive, so with two displays of width 1920 side by side from 0, x
// 1920 belongs to the second. The first match wins where displays overlap.
std::optional<std::size_t> display_at(const place::MonitorList& list, std::int32_t x, std::int32_t y) {
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const auto& e = list.entries[i];
    const std::int64_t right = std::min<std::int64_t>(i32_max, std::int64_t{e.x} + e.width);
    const std::int64_t bottom = std::min<std::int64_t>(i32_max, std::int64_t{e.y} + e.height);
    if (e.x <= x && x < right && e.y <= y && y < bottom) return i;
  }
  return std::nullopt;
}

// An unknown pointer display leaves its field empty, which keeps it apart from display 0. Spots
// and labels follow list order, so a new order also makes a new key.
std::string desk_key(std::string_view desk_home, std::string_view desk_side, std::string_view display_mode,
                     std::string_view display_id, std::optional<std::size_t> pointer_display,
                     const std::vector<DeskSpotKey>& spots, const place::MonitorList& list) {
  std::string spot_text;
  for (const auto& s : spots) {
    if (!spot_text.empty()) spot_text += ",";
    spot_text += s.id + ":" + whole(s.x) + ":" + whole(s.y) + ":" + (s.left ? "true" : "false");
  }
  std::string labels;
  for (const auto& e : list.entries) {
    if (!labels.empty()) labels += ",";
    labels += e.label;
  }
  return "desk:" + std::string(desk_home) + ":" + std::string(desk_side) + ":" + std::string(display_mode) + ":" +
         std::string(display_id) + ":" + (pointer_display ? std::to_string(*pointer_display) : "") + ":" +
         spot_text + ":" + labels;
}

// A missing float_x is written as 0 and so gives the same key as a stored 0.
std::string follow_key(std::string_view display_mode, std::string_view display_id, const place::MonitorEntry& target,
                       std::size_t display_count, std::string_view style, std::string_view float_gap,
                       std::optional<double> float_x) {
  return "follow:" + std::string(display_mode) + ":" + std::string(display_id) + ":" + std::to_string(target.x) +
         ":" + std::to_string(target.y) + ":" + std::to_string(target.width) + ":" + std::to_string(target.height) +
         ":" + decimal(target.scale) + ":" + std::to_string(display_count) + ":" + std::string(style) + ":" +
         std::string(float_gap) + ":" + whole(float_x.value_or(0));
}

// True means do not move yet. A new target restarts the wait, so going from A to B and back to A
// waits afresh. Cards and typing hold the move but do not stop the clock, so it may follow at once
// when they end.
bool follow_held(DriverState& state, std::string_view target, SteadyTime now, bool cards_waiting, bool typing) {
  if (state.follow_candidate != target) {
    state.follow_candidate = std::string(target);
    state.follow_candidate_since = now;
  }
  return now - state.follow_candidate_since < follow_hold || cards_waiting || typing;
}

// The primary index is checked against the list before use. The pointer returned points into the
// list and is valid only as long as its entries are.
const place::MonitorEntry* primary_or_first(const place::MonitorList& list) {
  if (list.entries.empty()) return nullptr;
  if (list.primary && *list.primary < list.entries.size()) return &list.entries[*list.primary];
  return &list.entries.front();
}

const place::MonitorEntry* display_named(const place::MonitorList& list, std::string_view label) {
  for (const auto& e : list.entries) {
    if (e.label == label) return &e;
  }
  return nullptr;
}

bool driver_may_rest(const DriverState& state, bool cards_waiting, std::uint64_t hidden_until) {
  // A count that has begun but not reached cover_ticks needs further ticks to be settled, so the
  // driver must stay awake until it completes or resets.
  const bool counting = state.candidate_count > 0 && state.candidate_count < cover_ticks;
  return !cards_waiting && hidden_until == 0 && !state.hidden_by_cover && !state.line_cover && !counting;
}

}  // namespace tamboa::dorvel
