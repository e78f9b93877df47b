/*
 * Runs the output step against real pipes and checks that both streams come out byte for byte,
 * then checks how a 32-bit code is narrowed to a process exit code.
 */
#include "desktop/native/hook_mode/reply_output.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace tamboa::hook_mode {
namespace {

// Everything a pipe holds once its write end is closed.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

TEST(WriteStreams, BytesGoOutUnchanged) {
  struct Case {
    std::string out, err;
  };
  // The length 10 counts the NUL byte in the middle; without it the text would end after three
  // letters.
  const Case cases[] = {
      {"{\"a\":\"\xC3\xA9\"}", ""},          // no line feed added, UTF-8 kept
      {"", ""},
      {"line\npartial", "why\r\n"},
      {std::string("nul\0inside", 10), "e"},
  };
  for (const auto& c : cases) {
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    // The rows fit in a pipe's buffer, so writing before reading does not block. The write ends
    // must be closed before the drain, or its read would wait for more.
    write_streams(c.out, c.err, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    EXPECT_EQ(drain(out[0]), c.out);
    EXPECT_EQ(drain(err[0]), c.err);
  }
}

TEST(ProcessExitCode, KeepsZeroToTwoFiftyFiveAndTurnsTheRestIntoOne) {
  const std::pair<std::int32_t, int> cases[] = {{0, 0}, {2, 2}, {255, 255}, {256, 1}, {-1, 1}, {-2147483647 - 1, 1}};
  for (const auto& [code, want] : cases) EXPECT_EQ(process_exit_code(code), want) << code;
}

}  // namespace
}  // namespace tamboa::hook_mode
