/*
 * Gathers the folder, logs, hook command and cue that the start-up sweep needs, then runs the
 * sweep on a detached thread that owns these options.
 */
#include "desktop/native/connect/hook_repair_thread.hpp"

#include <pthread.h>

#include <thread>

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/connect/hook_command.hpp"

namespace tamboa::connect {

install::StartupOptions startup_options(std::function<void()> play_offline) {
  install::StartupOptions options;
  // An empty path stands for a missing folder; start_hook_repair_thread tests for it before it
  // makes the thread.
  options.place.config_dir = diag::config_dir().value_or(std::filesystem::path());
  options.place.log = [](diag::LogFile file, std::string_view line) { diag::append_log(file, line); };
  options.hook_command = [](AgentKind kind) { return hook_command(kind); };
  options.play_offline = std::move(play_offline);
  options.codex.log = [](const std::string& line) { diag::append_log(diag::LogFile::diag, line); };
  return options;
}

void start_hook_repair_thread(std::function<void()> play_offline) {
  auto options = startup_options(std::move(play_offline));
  if (options.place.config_dir.empty()) return;
  // The options move into the closure because the detached thread can outlive this call and its
  // locals.
  std::thread([options = std::move(options)] {
    // Linux allows 15 characters here; this name has 11.
    pthread_setname_np(pthread_self(), "hook-repair");
    install::startup_sweep(options);
  }).detach();
}

}  // namespace tamboa::connect
