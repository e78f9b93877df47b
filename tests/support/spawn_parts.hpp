#pragma once
// What the helpers that start test children share: the environment as the
// platform's child start takes it, and the bounded wait for a child's end.
// Every test child starts through platform::spawn_child.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tamboa::testing {

// The variables as a child's whole environment.
inline std::vector<std::pair<std::string, std::string>> environment_pairs(const std::map<std::string, std::string>& env) {
  return {env.begin(), env.end()};
}

struct ProcessEnd {
  int exit_code = -1;   // -1 when a signal ended it
  int term_signal = 0;  // 0 when it exited
};

// Reaps the child once it ends, waiting at most `limit`; none while it
// runs on.
inline std::optional<ProcessEnd> wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ProcessEnd end;
      end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      end.term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return end;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Sends the signal and waits at most `limit` for the end; then SIGKILL and
// a last bounded wait.
inline std::optional<ProcessEnd> stop_child(pid_t pid, int sig, std::chrono::milliseconds limit) {
  ::kill(pid, sig);
  if (auto end = wait_for_end(pid, limit)) return end;
  ::kill(pid, SIGKILL);
  return wait_for_end(pid, std::chrono::milliseconds(5000));
}

}  // namespace tamboa::testing
