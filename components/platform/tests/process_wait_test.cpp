/*
 * Checks waiting for another process, with the outcomes ended, timed out and not opened. The cases
 * fork sleeping children and reap them themselves.
 */
#include "platform/process_wait.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamboa::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The child leaves by _exit, so it never returns into the test run. A failed fork gives -1, which
// callers must check.
pid_t child_sleeping(int ms) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::usleep(static_cast<useconds_t>(ms) * 1000);
    ::_exit(0);
  }
  return pid;
}

TEST(ProcessWait, ReturnsWhenTheProcessEnds) {
  const pid_t pid = child_sleeping(300);
  ASSERT_GT(pid, 0);
  const auto start = Clock::now();
  EXPECT_EQ(wait_for_process_end(pid, 10s), ProcessWait::ended);
  // The child began sleeping before the clock was read, so slightly less than 300 ms may be
  // measured.
  EXPECT_GE(Clock::now() - start, 250ms);
  ::waitpid(pid, nullptr, 0);
}

TEST(ProcessWait, GivesUpAtTheLimit) {
  const pid_t pid = child_sleeping(10'000);
  ASSERT_GT(pid, 0);
  const auto start = Clock::now();
  EXPECT_EQ(wait_for_process_end(pid, 200ms), ProcessWait::timed_out);
  EXPECT_GE(Clock::now() - start, 200ms);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(ProcessWait, ProcessesThatCannotBeWatched) {
  const pid_t pid = child_sleeping(0);
  ::waitpid(pid, nullptr, 0);  // reaped: the id names nothing now
  EXPECT_EQ(wait_for_process_end(pid, 1s), ProcessWait::not_opened);
  EXPECT_EQ(wait_for_process_end(0, 1s), ProcessWait::not_opened);
  EXPECT_EQ(wait_for_process_end(-1, 1s), ProcessWait::not_opened);
  // Cut to 32 bits this id would become -1, so it must be refused before it is narrowed.
  EXPECT_EQ(wait_for_process_end(4294967295LL, 1s), ProcessWait::not_opened);
}

}  // namespace
}  // namespace tamboa::platform
