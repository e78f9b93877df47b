#pragma once
// The system's wall clock, read in one place. Callers that need another
// epoch (the FILETIME arithmetic of timestamps) convert from this.
#include <chrono>
#include <cstdint>
#include <optional>

namespace tamboa::platform {

struct WallTime {
  std::int64_t seconds = 0;      // since the Unix epoch
  std::int64_t nanoseconds = 0;  // 0..999999999
};

// CLOCK_REALTIME; none when the clock cannot be read.
std::optional<WallTime> wall_clock();

// Whole seconds and milliseconds since the Unix epoch; 0 when the clock
// cannot be read or stands before the epoch.
std::uint64_t unix_seconds();
std::uint64_t unix_milliseconds();

// The wall clock as a time point (the epoch when it cannot be read), for
// arithmetic with file times.
std::chrono::system_clock::time_point wall_time_point();

}  // namespace tamboa::platform
