#pragma once
// The start-up backup and repair of the agents' hook entries, run once per
// start on a thread of its own that nobody waits for (the bridge start-up
// starts it once the bridge server is up).
#include <functional>

#include "adapters/installers/startup_repair.hpp"

namespace tamboa::connect {

// The start-up work wired to the configuration folder, the log files, the
// hook command in the user's language and the "offline" cue (`play_offline`,
// which hands the cue to the player; none: silent).
install::StartupOptions startup_options(std::function<void()> play_offline = {});

// Starts install::startup_sweep on the detached thread "hook-repair";
// without a configuration folder there is nothing to keep and nothing runs.
void start_hook_repair_thread(std::function<void()> play_offline = {});

}  // namespace tamboa::connect
