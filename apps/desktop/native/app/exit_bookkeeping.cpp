/*
 * Logs the reason for an exit once and, for the two quit reasons, takes the program's own hooks
 * out of the agents' files. An atomic state lets one caller do the work while others wait for it.
 * The pause runs in three passes: find the agents that hold own hooks, write their keys to the
 * list file, then remove the entries. The outside operations come in through the options.
 */
#include "desktop/native/app/exit_bookkeeping.hpp"

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/connect/hook_pause.hpp"
#include "platform/files.hpp"

#include <vector>

namespace tamboa::app {

ExitOptions default_exit_options() {
  ExitOptions options;
  options.log = [](std::string_view line) { diag::append_log(diag::LogFile::dorvel, line); };
  options.config_dir = [] { return diag::config_dir(); };
  options.hook_config_path = connect::pause_config_path;
  options.grok_other_location = connect::pause_other_location;
  options.has_own_hooks = connect::pause_has_own_hooks;
  options.remove_own_hooks = connect::pause_remove_own_hooks;
  return options;
}

ExitRecorder::ExitRecorder(ExitOptions options) : options_(std::move(options)) {}

void ExitRecorder::record(std::string_view reason) {
  int expected = not_run;
  // A failed exchange puts the actual state into expected: running leads into the wait, done skips
  // it and returns. The option callbacks must not call record themselves, as that call would wait
  // for its own end.
  if (!state_.compare_exchange_strong(expected, running)) {
    while (expected == running) {
      state_.wait(running);
      expected = state_.load();
    }
    return;
  }
  options_.log("exit reason=" + std::string(reason));
  if (reason == exit_menu_quit || reason == exit_tray_quit) pause_hooks();
  state_.store(done);
  state_.notify_all();
}

void ExitRecorder::pause_hooks() {
  struct Pause {
    const PausedAgent* agent;
    std::vector<std::string> places;
  };
  std::vector<Pause> pauses;
  for (const auto& agent : paused_agents) {
    const auto path = options_.hook_config_path(agent.kind);
    if (!path) continue;
    // Grok can end up with two places here, Cursor with one; an agent is kept if at least one of
    // its places holds own hooks.
    Pause pause{&agent, {*path}};
    if (agent.other_location) {
      if (auto other = options_.grok_other_location(*path)) pause.places.push_back(std::move(*other));
    }
    bool holds = false;
    for (const auto& place : pause.places) holds = options_.has_own_hooks(place) || holds;
    if (holds) pauses.push_back(std::move(pause));
  }
  if (pauses.empty()) return;

  // The list first: hooks are removed only once the next start can put
  // them back.
  const auto folder = options_.config_dir();
  if (!folder) return;
  std::string list;
  for (const auto& pause : pauses) {
    list += pause.agent->key;
    list += '\n';
  }
  // If either the folder or the file fails, every hook stays in place. With both agents the list
  // reads grok, then cursor, one per line.
  if (platform::create_private_dirs(folder->string()) ||
      platform::write_private_file((*folder / hooks_paused_file).string(), list)) {
    return;
  }
  for (const auto& pause : pauses) {
    bool removed = false;
    // The call stands before the or, so a second place is still cleaned after the first one
    // reported a removal.
    for (const auto& place : pause.places) removed = options_.remove_own_hooks(place) || removed;
    if (removed) options_.log("hooks paused agent=" + std::string(pause.agent->key));
  }
}

void record_exit(std::string_view reason) {
  // Built on the first call and shared by all later ones, which is what makes the guard hold for
  // the whole process.
  static ExitRecorder recorder(default_exit_options());
  recorder.record(reason);
}

}  // namespace tamboa::app
