#pragma once
// The process-wide state of the Dorvel windows, each value behind its own
// lock (or atomic), held only to copy or replace it.
#include "desktop/native/place/hit_math.hpp"
#include "desktop/native/place/placement_math.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamboa::place {

template <class T>
class Guarded {
 public:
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

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// 0 until the set-up step records the main thread.
extern std::atomic<std::uint32_t> MAIN_THREAD_ID;
void record_main_thread();
bool on_main_thread();

extern Guarded<std::optional<double>> LAST_PLACED_X;
extern Guarded<std::vector<std::string>> STALE_RECT_LABELS;

struct PlacementRequest {
  double width = 328;
  double height = 40;
  double desk_base_height = 0;
  std::uint8_t desk_anchor = 0;
  bool floating = false;
  bool desk_beside = false;
  bool operator==(const PlacementRequest&) const = default;
};
extern Guarded<PlacementRequest> PLACEMENT_REQUEST;

extern std::atomic<bool> DORVEL_REVEALED;
// The reveal generation a placement is decided under: 0 while the window is
// parked, 1 once it is revealed (the reveal happens once). A placement
// carries it to the main thread, which drops one decided under another.
std::uint64_t reveal_generation();
// Set by dragging while a drag runs.
extern std::atomic<bool> DRAG_ACTIVE;
extern Guarded<DisplayChoice> DISPLAY_CHOICE;
extern Guarded<std::string> LAST_DISPLAY;

struct MirrorPlan {
  std::string label;
  double x = 0, y = 0;
  double width = 0, height = 0;
  bool operator==(const MirrorPlan&) const = default;
};
extern Guarded<std::vector<MirrorPlan>> MIRROR_PLANS;
extern Guarded<std::optional<std::string>> MIRROR_BEING_CREATED;

extern Guarded<std::vector<std::uint64_t>> PREPARED_WINDOWS;
extern Guarded<std::vector<std::pair<std::uint64_t, std::string>>> WINDOW_LABELS;
extern std::atomic<std::uint64_t> MAIN_DORVEL_WINDOW;
extern std::atomic<bool> FOREGROUND_HOOK_INSTALLED;
extern std::atomic<bool> FRAME_STRIP_BUSY;
extern Guarded<std::vector<std::pair<std::string, bool>>> CLICK_THROUGH_STATES;

struct RegionCacheEntry {
  std::uint64_t handle = 0;
  RegionBox box;
  bool operator==(const RegionCacheEntry&) const = default;
};
extern Guarded<std::optional<RegionCacheEntry>> REGION_CACHE;
extern std::atomic<bool> DORVEL_TYPING;

// Every value back to how a run starts (tests share one process).
void reset_window_state();

}  // namespace tamboa::place

namespace tamboa::pointer {

extern place::Guarded<std::vector<std::pair<std::string, std::vector<HitRectIn>>>> HIT_RECTS;
extern place::Guarded<std::vector<std::pair<std::string, bool>>> POINTER_INSIDE;
// Set by dragging while the pointer holds the pet.
extern std::atomic<bool> POINTER_ACTIVE;

std::vector<HitRectIn> hit_rects_of(std::string_view label);

}  // namespace tamboa::pointer

namespace tamboa::dorvel {

extern std::atomic<std::uint64_t> BOUNDS_GENERATION;

struct BoundsRequest {
  double width = 0, height = 0;
  std::uint64_t generation = 0;
  bool floating = false;
};
extern place::Guarded<std::optional<BoundsRequest>> LAST_BOUNDS_REQUEST;
// Set by the visibility commands while the page shows an expanded view.
extern std::atomic<bool> DORVEL_OPEN;

}  // namespace tamboa::dorvel
