#include "platform/clock.hpp"

#include <time.h>

namespace tamboa::platform {

std::optional<WallTime> wall_clock() {
  timespec ts{};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0) return std::nullopt;
  return WallTime{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int64_t>(ts.tv_nsec)};
}

}  // namespace tamboa::platform
