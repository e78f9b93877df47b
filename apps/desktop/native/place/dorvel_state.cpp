/*
 * Defines the window state that threads share, the calls that record and recognise the main
 * thread, and a reset to start values. Since the values are locked separately, two of them read
 * one after the other may belong to different moments. record_main_thread has to run on the main
 * thread before on_main_thread can answer true there.
 */
#include "desktop/native/place/dorvel_state.hpp"

#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/place/dorvel_shell.hpp"
#include "platform/thread_id.hpp"

namespace tamboa::place {

bool is_dorvel_label(std::string_view label) { return label == app_config::window_label::dorvel || label.starts_with("dorvel-"); }

std::atomic<std::uint32_t> MAIN_THREAD_ID{0};

// The exchange succeeds only while the id is 0, so the first caller is kept and later calls change
// nothing until a reset.
void record_main_thread() {
  std::uint32_t expected = 0;
  MAIN_THREAD_ID.compare_exchange_strong(expected, platform::current_thread_id());
}

// Until an id is recorded this is false on every thread, the main one included.
bool on_main_thread() {
  const std::uint32_t main = MAIN_THREAD_ID.load();
  return main != 0 && main == platform::current_thread_id();
}

Guarded<std::optional<double>> LAST_PLACED_X;
Guarded<std::vector<std::string>> STALE_RECT_LABELS;
Guarded<PlacementRequest> PLACEMENT_REQUEST;
std::atomic<bool> DORVEL_REVEALED{false};
std::uint64_t reveal_generation() { return DORVEL_REVEALED.load() ? 1 : 0; }
std::atomic<bool> DRAG_ACTIVE{false};
Guarded<DisplayChoice> DISPLAY_CHOICE;
Guarded<std::string> LAST_DISPLAY;
Guarded<std::vector<MirrorPlan>> MIRROR_PLANS;
Guarded<std::optional<std::string>> MIRROR_BEING_CREATED;
Guarded<std::vector<std::uint64_t>> PREPARED_WINDOWS;
Guarded<std::vector<std::pair<std::uint64_t, std::string>>> WINDOW_LABELS;
std::atomic<std::uint64_t> MAIN_DORVEL_WINDOW{0};
std::atomic<bool> FOREGROUND_HOOK_INSTALLED{false};
std::atomic<bool> FRAME_STRIP_BUSY{false};
Guarded<std::vector<std::pair<std::string, bool>>> CLICK_THROUGH_STATES;
Guarded<std::optional<RegionCacheEntry>> REGION_CACHE;
std::atomic<bool> DORVEL_TYPING{false};

void reset_window_state() {
  MAIN_THREAD_ID = 0;
  LAST_PLACED_X.set({});
  STALE_RECT_LABELS.set({});
  // The empty initializer gives the struct's defaults, a width of 328 and a height of 40, not
  // zeros.
  PLACEMENT_REQUEST.set({});
  DORVEL_REVEALED = false;
  DRAG_ACTIVE = false;
  DISPLAY_CHOICE.set({});
  LAST_DISPLAY.set({});
  MIRROR_PLANS.set({});
  MIRROR_BEING_CREATED.set({});
  PREPARED_WINDOWS.set({});
  WINDOW_LABELS.set({});
  MAIN_DORVEL_WINDOW = 0;
  FOREGROUND_HOOK_INSTALLED = false;
  FRAME_STRIP_BUSY = false;
  CLICK_THROUGH_STATES.set({});
  REGION_CACHE.set({});
  DORVEL_TYPING = false;
  pointer::HIT_RECTS.set({});
  pointer::POINTER_INSIDE.set({});
  pointer::POINTER_ACTIVE = false;
  dorvel::BOUNDS_GENERATION = 0;
  // Has to be cleared along with the generation counter: a remembered generation 5 would make
  // remember_bounds_request refuse the next run's 1.
  dorvel::LAST_BOUNDS_REQUEST.set({});
  dorvel::DORVEL_OPEN = false;
}

}  // namespace tamboa::place

namespace tamboa::pointer {

place::Guarded<std::vector<std::pair<std::string, std::vector<HitRectIn>>>> HIT_RECTS;
place::Guarded<std::vector<std::pair<std::string, bool>>> POINTER_INSIDE;
std::atomic<bool> POINTER_ACTIVE{false};

// Returns a copy made under the lock, so it stays valid when the list changes later. An unknown
// label gives an empty list, the same as a label stored without rectangles.
std::vector<HitRectIn> hit_rects_of(std::string_view label) {
  return HIT_RECTS.with([&](const auto& all) {
    for (const auto& [l, rects] : all) {
      if (l == label) return rects;
    }
    return std::vector<HitRectIn>{};
  });
}

}  // namespace tamboa::pointer

namespace tamboa::dorvel {

std::atomic<std::uint64_t> BOUNDS_GENERATION{0};
place::Guarded<std::optional<BoundsRequest>> LAST_BOUNDS_REQUEST;
std::atomic<bool> DORVEL_OPEN{false};

}  // namespace tamboa::dorvel
