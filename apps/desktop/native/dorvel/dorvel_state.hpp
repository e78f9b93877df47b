#pragma once
// The Dorvel window's record: every value the Dorvel window code, the summon
// and the page's lifecycle commands share, each behind its own lock (or
// atomic), held only to copy or replace it. One record per run, reached
// through `place::DorvelShell::record`; a test makes a fresh one.
#include "desktop/native/dorvel/hit_math.hpp"
#include "desktop/native/dorvel/placement_math.hpp"
#include "platform/runtime/doorbell.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamboa::place {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `edit` on the value under the lock; its result is returned.
  template <class F>
  auto with(F edit) {
    std::lock_guard lock(mutex_);
    return edit(value_);
  }
  template <class F>
  auto with(F edit) const {
    std::lock_guard lock(mutex_);
    return edit(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

struct PlacementRequest {
  double width = 328;
  double height = 40;
  double desk_base_height = 0;
  std::uint8_t desk_anchor = 0;
  bool floating = false;
  bool desk_beside = false;
  bool operator==(const PlacementRequest&) const = default;
};

struct MirrorPlan {
  std::string label;
  double x = 0, y = 0;
  double width = 0, height = 0;
  bool operator==(const MirrorPlan&) const = default;
};

struct RegionCacheEntry {
  std::uint64_t handle = 0;
  RegionBox box;
  // Without a compositor: the bounding shape applied, banded, physical
  // pixels; empty when none was.
  std::vector<RegionBox> shape;
  bool operator==(const RegionCacheEntry&) const = default;
};

}  // namespace tamboa::place

namespace tamboa::dorvel {

// Logical pixels. floating: 0 no, 1 yes, 2 none asked for yet.
struct Bounds {
  double width = 0;
  double height = 0;
  std::uint8_t floating = 2;
  bool operator==(const Bounds&) const = default;
};

struct BoundsRequest {
  double width = 0, height = 0;
  std::uint64_t generation = 0;
  bool floating = false;
};

// `DorvelRecord::hidden_until` while the window stays hidden until it is
// shown again.
inline constexpr std::uint64_t hidden_until_shown = std::numeric_limits<std::uint64_t>::max();

// The drop watch's pace: it polls the buttons this often and gives up
// waiting for their release after `cap`.
struct DragTimings {
  std::chrono::milliseconds poll{30};
  std::chrono::milliseconds cap{30000};
};

// The frame capture's pace: `samples` pictures `spacing` apart.
struct FrameTimings {
  unsigned samples = 40;
  std::chrono::milliseconds spacing{100};
};

struct DorvelRecord {
  // The screen's activity as the pointer poll hears it (buttons, keys,
  // motion, windows coming, going, moving, the active window), counted;
  // the status driver rests while the count stays. Watched: the screen
  // reports its activity, so a rest ends when something happens.
  std::atomic<std::uint64_t> screen_activity{0};
  // The pointer's movements alone, counted apart: they matter to the
  // driver only while it follows the pointer's display.
  std::atomic<std::uint64_t> pointer_motion{0};
  // Set by the driver while it follows the pointer's display: only then
  // does motion alone ring its bell.
  std::atomic<bool> driver_follows_pointer{false};
  std::atomic<bool> screen_watched{false};
  // Rung with each count: the resting driver waits on it (the driver's
  // task owns it).
  place::Guarded<std::weak_ptr<runtime::Doorbell>> activity_bell;
  // Placement: the page's last size request, the display choice and the
  // mirror windows' plans.
  place::Guarded<place::PlacementRequest> placement_request;
  place::Guarded<place::DisplayChoice> display_choice;
  place::Guarded<std::string> last_display;
  place::Guarded<std::vector<place::MirrorPlan>> mirror_plans;
  place::Guarded<std::optional<std::string>> mirror_being_created;
  // Set once, never cleared: the window has been placed from the saved
  // settings; until then it is parked off every display.
  std::atomic<bool> revealed{false};
  // Set by dragging while a drag runs.
  std::atomic<bool> drag_active{false};
  DragTimings drag_timings{};
  // The mirror pass: one scheduled at a time, one window built at a time.
  std::atomic<bool> mirror_pass_scheduled{false};
  std::atomic<bool> mirror_build_active{false};
  std::chrono::milliseconds mirror_pass_delay{250};
  // Drop captures started this run, and whether the cap line was written.
  std::atomic<std::uint32_t> frame_capture_count{0};
  std::atomic<bool> frame_cap_logged{false};
  FrameTimings frame_timings{};

  // Geometry: the x the main window was last placed at, and the windows
  // whose hit rectangles the page has to send again.
  place::Guarded<std::optional<double>> last_placed_x;
  place::Guarded<std::vector<std::string>> stale_rect_labels;

  // Attributes: native windows already prepared and their labels, the
  // main window's handle, the click-through state per label, the last
  // window region.
  place::Guarded<std::vector<std::uint64_t>> prepared_windows;
  place::Guarded<std::vector<std::pair<std::uint64_t, std::string>>> window_labels;
  std::atomic<std::uint64_t> main_window{0};
  std::atomic<bool> foreground_hook_installed{false};
  std::atomic<bool> frame_strip_busy{false};
  place::Guarded<std::vector<std::pair<std::string, bool>>> click_through_states;
  place::Guarded<std::optional<place::RegionCacheEntry>> region_cache;
  // Set by set_dorvel_typing: while set, the window may take the keyboard.
  std::atomic<bool> typing{false};
  // The person gave the main window the keyboard (a press on its page or
  // the summon while typing); keys reach the page only while it is set.
  // The window that held the focus before gets it back when typing ends.
  std::atomic<bool> keyboard_given{false};
  place::Guarded<std::optional<std::uint64_t>> focus_before;

  // Pointer: the page's hit rectangles per label and whether the pointer
  // is inside them; set while the pointer holds the pet.
  place::Guarded<std::vector<std::pair<std::string, std::vector<pointer::HitRectIn>>>> hit_rects;
  place::Guarded<std::vector<std::pair<std::string, bool>>> pointer_inside;
  // The main window's painted outline as the page last sent it with its
  // hit rectangles (CSS pixels; rounded corners as rows): without a
  // compositor the window is cut to it. Empty: cut to the rectangles.
  place::Guarded<std::vector<pointer::HitRectIn>> painted_outline;
  std::atomic<bool> pointer_active{false};

  // The page's bounds requests: the newest one's number and the last one.
  std::atomic<std::uint64_t> bounds_generation{0};
  // Held by a size request from its number to its placement being handed
  // to the main thread, so placements reach it in the order of the requests.
  std::mutex bounds_order;
  // Under bounds_order: the arrival of the newest page call that got there.
  std::uint64_t newest_bounds_arrival = 0;
  place::Guarded<std::optional<BoundsRequest>> last_bounds_request;
  // The size the page asked for (set_dorvel_bounds); none at start.
  place::Guarded<Bounds> requested_bounds{Bounds{0, 0, 2}};
  // The window's current size, kept by the placement.
  place::Guarded<Bounds> current_bounds{Bounds{328, 40, 0}};
  // Set by the visibility commands while the page shows an expanded view.
  std::atomic<bool> open{false};

  // The page's life: between its ready and its stop.
  std::atomic<bool> page_live{false};
  // When the page itself last spoke (its ready or a heartbeat), as steady
  // clock milliseconds; 0 before it ever did. The driver keeps the page
  // live only while this is recent, so a hung page is not live for ever.
  std::atomic<std::int64_t> page_heartbeat_ms{0};
  // Unix seconds until which the user keeps the window hidden: 0 when not
  // hidden, `hidden_until_shown` until it is shown again. While it is in
  // the future the page counts as not live, so no request waits on a card
  // nobody sees.
  std::atomic<std::uint64_t> hidden_until{0};

  // Pointer routing: since when the open main window has stood off the
  // height its page asked for; empty while it does not.
  place::Guarded<std::optional<std::chrono::steady_clock::time_point>> height_mismatch_since;
  // Window diagnostics: the number of the last "caption n=" line.
  std::atomic<std::uint64_t> caption_lines{0};

  // Whether `hidden_until` lies after `unix_now` (compared unsigned).
  bool hidden_at(std::uint64_t unix_now) const { return hidden_until.load() > unix_now; }
  // The reveal generation a placement is decided under: 0 while the window
  // is parked, 1 once it is revealed (the reveal happens once). A placement
  // carries it to the main thread, which drops one decided under another.
  std::uint64_t reveal_generation() const { return revealed.load() ? 1 : 0; }
  std::vector<pointer::HitRectIn> hit_rects_of(std::string_view label) const;
};

// Counts one piece of the screen's activity (or of the pointer's motion
// alone) and wakes a resting driver.
void note_screen_activity(DorvelRecord& record, bool moved_only = false);

}  // namespace tamboa::dorvel
