#pragma once
// A child program that keeps running while the test goes on: started with
// its own environment, its output in files, stopped by signal, every wait
// bounded. The child is killed when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tamboa::testing {

struct ProcessEnd {
  int exit_code = -1;   // -1 when a signal ended it
  int term_signal = 0;  // 0 when it exited
};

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
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = argv;
    for (auto& a : words) args.push_back(a.data());
    args.push_back(nullptr);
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
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ProcessEnd end;
        end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        end.term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        end_ = end;
        return end_;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Sends the signal and waits for the end; SIGKILL when the limit passes.
  std::optional<ProcessEnd> stop(int sig, std::chrono::milliseconds limit) {
    if (!running()) return end_;
    ::kill(pid_, sig);
    if (auto end = wait(limit)) return end;
    ::kill(pid_, SIGKILL);
    return wait(std::chrono::milliseconds(5000));
  }

 private:
  pid_t pid_ = -1;
  std::optional<ProcessEnd> end_;
};

// Polls `ready` until it holds or `limit` passes.
template <class Ready>
bool eventually(Ready ready, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace tamboa::testing
