#pragma once
// A program left running as a child: its standard output is read line by
// line while it runs, and it is stopped by a signal at the end. Every wait
// is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "tests/support/spawn_parts.hpp"

namespace tamboa::testing {

class RunningChild {
 public:
  // Inherits the environment; standard input is /dev/null, standard error
  // is the caller's.
  explicit RunningChild(std::vector<std::string> argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    request.own_group = false;
    request.out = platform::ChildStream::descriptor(out[1]);
    request.err = platform::ChildStream::descriptor(2);
    const long pid = platform::spawn_child(request);
    pid_ = pid < 0 ? -1 : static_cast<pid_t>(pid);
    ::close(out[1]);
    if (pid_ < 0) {
      ::close(out[0]);
      return;
    }
    out_ = out[0];
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  ~RunningChild() {
    stop();
    if (out_ >= 0) ::close(out_);
  }

  pid_t pid() const { return pid_; }

  // The next line of its standard output, without the line feed; none when
  // the limit passed or the output ended first.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (out_ < 0 || left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) {
        ::close(out_);
        out_ = -1;
        continue;
      }
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Sends the signal and waits for the end; the exit code, or -1 when it
  // was killed or had to be.
  int stop(int signal_number = SIGTERM, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (pid_ <= 0) return exit_code_;
    const auto end = stop_child(pid_, signal_number, limit);
    pid_ = -1;
    if (end) exit_code_ = end->exit_code;
    return exit_code_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  int exit_code_ = -1;
};

}  // namespace tamboa::testing
