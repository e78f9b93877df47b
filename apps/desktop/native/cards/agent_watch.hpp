#pragma once
// The agent watch over the agents' host processes: every period the
// running programs' names go to the bridge, whose quiet timers read them,
// until no bridge runs.
#include <chrono>

#include "desktop/native/cards/road.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::sessions {

struct AgentWatchOptions {
  std::chrono::milliseconds period{5000};
};

// Runs as long as a bridge does; the road lives as long as the program.
runtime::Task<void> agent_watch_task(app::Road& road, AgentWatchOptions options = {});

}  // namespace tamboa::sessions
