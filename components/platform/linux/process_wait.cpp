/*
 * Waits up to a limit for a process to end, using a pidfd, which becomes readable on exit and
 * keeps meaning the same process even if its number is reused.
 */
#include "platform/process_wait.hpp"

#include "platform/posix_io.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace tamboa::platform {

ProcessWait wait_for_process_end(ProcessId pid, std::chrono::milliseconds limit) {
  if (pid <= 0 || pid > INT_MAX) return ProcessWait::not_opened;
  // pidfd_open has no glibc wrapper before 2.36.
  UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  if (!fd) return ProcessWait::not_opened;
  // Fixed once, so signals that interrupt poll do not stretch the wait.
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return ProcessWait::timed_out;
    // Rounded up, so the wait never ends before the limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    pollfd p{fd.get(), POLLIN, 0};
    // poll takes an int; a longer wait is cut to INT_MAX and the loop continues it.
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (rc > 0) return ProcessWait::ended;
    if (rc < 0 && errno != EINTR) return ProcessWait::timed_out;
  }
}

}  // namespace tamboa::platform
