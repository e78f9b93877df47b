#pragma once
// The Dorvel window's process-wide records that the main start, the window
// helpers and the command router share with the Dorvel window's own code.
#include "desktop/native/place/dorvel_state.hpp"

#include <atomic>
#include <cstdint>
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

// 0: not hidden by the user; -1: hidden until summoned; else the Unix time
// in seconds it stays hidden until.
extern std::atomic<std::int64_t> dorvel_hidden_until;
// Set once, never cleared: the Dorvel window has been placed from the saved
// settings. The placement's own flag: until it is set the window is parked.
inline std::atomic<bool>& dorvel_revealed = place::DORVEL_REVEALED;

}  // namespace tamboa::dorvel
