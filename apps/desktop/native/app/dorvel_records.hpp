#pragma once
// The Dorvel window's process-wide records that the main start, the window
// helpers and the command router share with the Dorvel window's own code.
#include "desktop/native/place/dorvel_state.hpp"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

namespace tamboa::dorvel {

// Logical pixels. floating: 0 no, 1 yes, 2 none asked for yet.
struct Bounds {
  double width = 0;
  double height = 0;
  std::uint8_t floating = 2;
};

// A value behind its own mutex, held only to copy it in or out.
class GuardedBounds {
 public:
  explicit GuardedBounds(Bounds initial) : value_(initial) {}
  Bounds get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(Bounds value) {
    std::lock_guard lock(mutex_);
    value_ = value;
  }

 private:
  mutable std::mutex mutex_;
  Bounds value_;
};

// The size the Dorvel page asked for (set_dorvel_bounds); none at start.
GuardedBounds& requested_bounds();
// The Dorvel window's current size, kept by the placement.
GuardedBounds& current_bounds();

// Unix seconds until which the user keeps the Dorvel window hidden: 0 when
// not hidden, `hidden_until_shown` until it is shown again. While it is
// hidden the page counts as not live, so no request waits on a card nobody
// sees.
extern std::atomic<std::uint64_t> dorvel_hidden_until;
inline constexpr std::uint64_t hidden_until_shown = std::numeric_limits<std::uint64_t>::max();
// Set once, never cleared: the Dorvel window has been placed from the saved
// settings. The placement's own flag: until it is set the window is parked.
inline std::atomic<bool>& dorvel_revealed = place::DORVEL_REVEALED;

}  // namespace tamboa::dorvel
