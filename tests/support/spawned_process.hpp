#pragma once
// A child program that keeps running while the test goes on: started with
// its own environment, its output in files, stopped by signal, every wait
// bounded. The child is killed when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/spawn_parts.hpp"

namespace tamboa::testing {

class SpawnedProcess {
 public:
  SpawnedProcess() = default;
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;
  ~SpawnedProcess() { stop(SIGKILL, std::chrono::milliseconds(2000)); }

  // Standard input is /dev/null; standard output and error go to `output`
  // (appended), or to /dev/null when it is empty.
  bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& output = {}) {
    platform::SpawnRequest request;
    request.argv = argv;
    request.env = environment_pairs(env);
    request.inherit_environment = false;
    request.own_group = false;
    if (!output.empty()) {
      request.out = platform::ChildStream::append_to(output);
      request.err = platform::ChildStream::append_to(output);
    }
    pid_ = static_cast<pid_t>(platform::spawn_child(request));
    return pid_ > 0;
  }

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !end_; }

  // The end of the child, waiting at most `limit`; none while it runs on.
  std::optional<ProcessEnd> wait(std::chrono::milliseconds limit) {
    if (end_) return end_;
    if (pid_ <= 0) return std::nullopt;
    end_ = wait_for_end(pid_, limit);
    return end_;
  }

  // Sends the signal and waits for the end; SIGKILL when the limit passes.
  std::optional<ProcessEnd> stop(int sig, std::chrono::milliseconds limit) {
    if (!running()) return end_;
    end_ = stop_child(pid_, sig, limit);
    return end_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<ProcessEnd> end_;
};

}  // namespace tamboa::testing
