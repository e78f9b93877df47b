#pragma once
// The system's wall clock, read in one place. Callers that need another
// epoch (the FILETIME arithmetic of timestamps) convert from this.
#include <cstdint>
#include <optional>

namespace tamboa::platform {

struct WallTime {
  std::int64_t seconds = 0;      // since the Unix epoch
  std::int64_t nanoseconds = 0;  // 0..999999999
};

// CLOCK_REALTIME; none when the clock cannot be read.
std::optional<WallTime> wall_clock();

}  // namespace tamboa::platform
