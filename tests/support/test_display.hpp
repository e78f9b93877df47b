#pragma once
// An X display of its own for tests that run the desktop program: Xvfb on
// a display number it picks itself (-displayfd, so parallel tests never
// race for one) with openbox as the window manager. Both stop with it.
// -noreset: what a test sets up on the server (RandR monitors) stays when
// its last client leaves.
#include "tests/support/spawned_process.hpp"

#include <fcntl.h>
#include <poll.h>

#include <cstdlib>
#include <string>

namespace tamboa::testing {

class TestDisplay {
 public:
  TestDisplay() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    // The write end must reach Xvfb as descriptor 3, the read end not at all.
    ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    platform::SpawnRequest request;
    request.argv = {"/usr/bin/Xvfb", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x800x24", "-displayfd", "3"};
    request.inherit_environment = false;
    request.own_group = false;
    request.extra_fds = {{ready[1], 3}};
    const long pid = platform::spawn_child(request);
    xvfb_ = pid < 0 ? -1 : static_cast<pid_t>(pid);
    ::close(ready[1]);
    if (xvfb_ < 0) {
      ::close(ready[0]);
      return;
    }
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{ready[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[16];
      const ssize_t n = ::read(ready[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos) return;
    display_ = ":" + number.substr(0, number.find('\n'));
    const char* path = std::getenv("PATH");
    wm_.start({"/usr/bin/openbox", "--sm-disable"},
              {{"DISPLAY", display_}, {"PATH", path ? path : "/usr/bin:/bin"}, {"HOME", "/tmp"}});
  }

  ~TestDisplay() {
    wm_.stop(SIGTERM, std::chrono::milliseconds(3000));
    if (xvfb_ > 0) stop_child(xvfb_, SIGTERM, std::chrono::milliseconds(3000));
  }
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  pid_t xvfb_ = -1;
  std::string display_;
  SpawnedProcess wm_;
};

}  // namespace tamboa::testing
