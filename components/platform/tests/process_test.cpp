/*
 * Checks what is reported about processes: parent, image, command line, start time, and whether
 * the listener on a loopback port is our own. Start times are tested against a real forked child
 * and against made-up stat lines with extreme numbers. The listener cases open real sockets and
 * ask again after each change of state.
 */
#include "platform/process.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/foreign_listener.hpp"

namespace tamboa::platform {
namespace {

TEST(Process, ParentAndImageOfThisProcess) {
  EXPECT_EQ(parent_process(current_process()), static_cast<ProcessId>(::getppid()));
  const auto image = image_path(current_process());
  ASSERT_TRUE(image.has_value());
  // This ties the test to the binary's name, so renaming the test program means changing it here
  // too.
  EXPECT_NE(image->find("platform_tests"), std::string::npos);
  const auto cmdline = command_line(current_process());
  ASSERT_TRUE(cmdline.has_value());
  EXPECT_NE(cmdline->find("platform_tests"), std::string::npos);
  EXPECT_FALSE(parent_process(-5).has_value());
  EXPECT_TRUE(own_start_unix_ms().has_value());
}

// Reads the wall clock, which start times are compared with, and drops the part below a
// millisecond.
std::int64_t unix_ms_now() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

TEST(Process, StartOfAChildIsNotBeforeItWasForked) {
  // The child's start can read earlier than the fork only by the clock tick
  // (at most 10 ms at 100 Hz) and the rounding to milliseconds.
  const long hz = ::sysconf(_SC_CLK_TCK);
  ASSERT_GT(hz, 0);
  // At 100 Hz this is 1000 / 100 + 1 = 11 ms.
  const std::int64_t slack = 1000 / hz + 1;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Taken before the fork, so that it is a true lower bound for the child's start.
  const std::int64_t before = unix_ms_now();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const auto start = own_start_unix_ms();
    // The child cannot report through gtest, so it sends a number. -1 stands for no start time and
    // fails the lower bound in the parent.
    const std::int64_t value = start ? *start : -1;
    (void)!::write(fds[1], &value, sizeof value);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::int64_t started = -1;
  ASSERT_EQ(::read(fds[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_GE(started, before - slack);
  EXPECT_LE(started, unix_ms_now());
}

TEST(Process, OwnLoopbackListenerIsRecognised) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The port stays 0, so the kernel picks a free one and getsockname tells which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const auto port = ntohs(addr.sin_port);
  // Bound but not listening yet: nobody takes connections.
  EXPECT_FALSE(loopback_listener_is_own(port));
  ASSERT_EQ(::listen(fd, 1), 0);
  EXPECT_TRUE(loopback_listener_is_own(port));
  ::close(fd);
  EXPECT_FALSE(loopback_listener_is_own(port));
}

// A listener of another user, on 127.0.0.1 or on the IPv6 wildcard (which
// also takes IPv4 connections), must never count as ours.
TEST(Process, AnotherUsersListenerIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  for (const bool v6 : {false, true}) {
    testing::ForeignListener foreign;
    ASSERT_TRUE(foreign.start(v6)) << "the other user's listener did not start";
    EXPECT_FALSE(loopback_listener_is_own(foreign.port())) << (v6 ? "IPv6 wildcard" : "127.0.0.1");
  }
}

TEST(Process, StartFromAStatLineNeverOverflows) {
  auto stat_with = [](const std::string& starttime) {
    // The process name itself contains a closing parenthesis, so only the last one ends it. The
    // state is field 3 and the filler covers 4 to 21, which puts the start time at field 22.
    std::string line = "42 (odd) name) S";
    for (int field = 4; field <= 21; ++field) line += " 1";
    return line + " " + starttime + " 7 8";
  };
  const ClockReadings now{1'700'000'000'000, 5'000'000, 100};
  // The boot time is now less the uptime, and 100 ticks at 100 per second add 1000 ms, giving
  // 1,699,995,001,000.
  EXPECT_EQ(start_unix_ms_from_stat(stat_with("100"), now), 1'700'000'000'000 - 5'000'000 + 1000);
  // The first number is the largest 64-bit value. The second is the smallest that no longer fits
  // once multiplied by 1000.
  for (const char* hostile : {"9223372036854775807", "9223372036854776", "-5", "x", ""}) {
    EXPECT_EQ(start_unix_ms_from_stat(stat_with(hostile), now), std::nullopt) << hostile;
  }
  // Here the tick count is harmless, but subtracting the uptime from the current time would
  // overflow.
  EXPECT_EQ(start_unix_ms_from_stat(stat_with("100"), {INT64_MIN, INT64_MAX, 100}), std::nullopt);
  EXPECT_EQ(start_unix_ms_from_stat("no fields", now), std::nullopt);
}

}  // namespace
}  // namespace tamboa::platform
