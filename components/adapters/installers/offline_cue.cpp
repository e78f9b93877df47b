/*
 * Limits a cue to one start per period by claiming a shared atomic time stamp before playing, so
 * threads that race for the same slot settle on one winner.
 */
#include "adapters/installers/offline_cue.hpp"

namespace tamboa::install {

std::atomic<std::uint64_t>& offline_cue_clock() {
  static std::atomic<std::uint64_t> clock{0};
  return clock;
}

bool play_offline_cue_once(std::uint64_t now_ms, const std::function<void()>& play, std::atomic<std::uint64_t>& clock,
                           std::uint64_t period_ms) {
  std::uint64_t last = clock.load();
  while (true) {
    const std::uint64_t elapsed = now_ms > last ? now_ms - last : 0;
    if (last != 0 && elapsed < period_ms) return false;
    // A failed exchange puts the current stamp into `last`, so the next turn judges the period
    // against the other caller's time.
    if (clock.compare_exchange_weak(last, now_ms)) break;
  }
  if (play) play();
  return true;
}

}  // namespace tamboa::install
