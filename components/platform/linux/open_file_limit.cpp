/*
 * Reads the process's soft and hard limits on open descriptors and raises the soft one to the hard
 * one, a step that needs no privilege.
 */
#include "platform/open_file_limit.hpp"

#include <sys/resource.h>

namespace tamboa::platform {

std::optional<OpenFileLimit> open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  return OpenFileLimit{static_cast<std::uint64_t>(limit.rlim_cur), static_cast<std::uint64_t>(limit.rlim_max)};
}

std::optional<OpenFileLimit> raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  if (limit.rlim_cur != limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  }
  // Read again, so the caller gets what the kernel now holds.
  return open_file_limit();
}

}  // namespace tamboa::platform
