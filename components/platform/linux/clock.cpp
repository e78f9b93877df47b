/*
 * Reads the system's wall clock and turns it into seconds, milliseconds or a time point, with 0 or
 * the epoch standing in when the clock cannot be read.
 */
#include "platform/clock.hpp"

#include <time.h>

namespace tamboa::platform {

std::optional<WallTime> wall_clock() {
  timespec ts{};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0) return std::nullopt;
  return WallTime{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int64_t>(ts.tv_nsec)};
}

std::uint64_t unix_seconds() {
  const auto now = wall_clock();
  // Times before 1970 also give 0, since the result is unsigned.
  return now && now->seconds > 0 ? static_cast<std::uint64_t>(now->seconds) : 0;
}

std::uint64_t unix_milliseconds() {
  const auto now = wall_clock();
  if (!now || now->seconds < 0) return 0;
  // 5 s and 250000000 ns give 5000 + 250 = 5250; part milliseconds are dropped.
  return static_cast<std::uint64_t>(now->seconds) * 1000 + static_cast<std::uint64_t>(now->nanoseconds) / 1000000;
}

std::chrono::system_clock::time_point wall_time_point() {
  const auto now = wall_clock();
  if (!now) return {};
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(now->seconds) + std::chrono::nanoseconds(now->nanoseconds)));
}

}  // namespace tamboa::platform
