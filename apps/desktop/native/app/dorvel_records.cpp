/*
 * Holds the shared size records and the hidden-until time; each static is built once, on first
 * call, even when threads race.
 */
#include "desktop/native/app/dorvel_records.hpp"

namespace tamboa::dorvel {

GuardedBounds& requested_bounds() {
  static GuardedBounds bounds(Bounds{0, 0, 2});
  return bounds;
}

GuardedBounds& current_bounds() {
  static GuardedBounds bounds(Bounds{328, 40, 0});
  return bounds;
}

std::atomic<std::uint64_t> dorvel_hidden_until{0};

}  // namespace tamboa::dorvel
