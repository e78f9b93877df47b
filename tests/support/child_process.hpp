#pragma once
// Runs a program as a child with a given environment and standard input,
// and collects its standard output, standard error and exit code. Every
// wait is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "tests/support/spawn_parts.hpp"

namespace tamboa::testing {

struct ChildResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // -1: did not end in time or was killed
  int term_signal = 0;  // the signal that ended the child, 0 when none did
};

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is the program path
  std::map<std::string, std::string> env;
  std::string stdin_bytes;
  bool close_stdout = false;  // hand the child a pipe that is already closed
  bool no_output = false;     // start the child with descriptors 1 and 2 not open at all
  int stdin_fd = -1;          // when set, the child's standard input instead of a pipe
  std::chrono::milliseconds limit{20000};
};

inline ChildResult run_child(const ChildSpec& spec) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return {};
  platform::SpawnRequest request;
  request.argv = spec.argv;
  request.env = environment_pairs(spec.env);
  request.inherit_environment = false;
  request.own_group = false;
  request.in = platform::ChildStream::descriptor(spec.stdin_fd >= 0 ? spec.stdin_fd : in[0]);
  if (spec.no_output) {
    request.out = platform::ChildStream::closed();
    request.err = platform::ChildStream::closed();
  } else {
    request.out = platform::ChildStream::descriptor(out[1]);
    request.err = platform::ChildStream::descriptor(err[1]);
  }
  const long pid = platform::spawn_child(request);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spec.close_stdout) ::close(out[0]);
  ChildResult result;
  if (pid < 0) {
    ::close(in[1]);
    if (!spec.close_stdout) ::close(out[0]);
    ::close(err[0]);
    return result;
  }
  // Feed standard input and drain both outputs together so no pipe fills.
  std::size_t fed = 0;
  int in_fd = in[1];
  if (spec.stdin_bytes.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  int out_fd = spec.close_stdout ? -1 : out[0];
  int err_fd = err[0];
  ::signal(SIGPIPE, SIG_IGN);
  const auto until = std::chrono::steady_clock::now() + spec.limit;
  while ((in_fd >= 0 || out_fd >= 0 || err_fd >= 0) && std::chrono::steady_clock::now() < until) {
    pollfd fds[3] = {{in_fd, POLLOUT, 0}, {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    if (::poll(fds, 3, 50) <= 0) continue;
    if (in_fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(in_fd, spec.stdin_bytes.data() + fed, spec.stdin_bytes.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n <= 0 || fed == spec.stdin_bytes.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
    for (int i = 1; i < 3; ++i) {
      int& fd = i == 1 ? out_fd : err_fd;
      if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fd);
        fd = -1;
      } else {
        (i == 1 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd}) {
    if (fd >= 0) ::close(fd);
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  if (const auto end = wait_for_end(static_cast<pid_t>(pid), left)) {
    result.exit_code = end->exit_code;
    result.term_signal = end->term_signal;
    return result;
  }
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  wait_for_end(static_cast<pid_t>(pid), std::chrono::milliseconds(5000));
  return result;
}

}  // namespace tamboa::testing
