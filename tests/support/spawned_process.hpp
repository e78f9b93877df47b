#pragma once
// A child program that keeps running while the test goes on: started with
// its own environment, its output in files, stopped by signal, every wait
// bounded. The child is killed when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = output.empty() ? "/dev/null" : output;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env_text = environment_lines(env);
    std::vector<std::string> words = argv;
    const auto envp = spawn_pointers(env_text);
    const auto args = spawn_pointers(words);
    const int rc = ::posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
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
