#include "desktop/native/cards/agent_watch.hpp"

#include <mutex>

#include "bridge/server/bridge_state.hpp"
#include "platform/runtime/sleep.hpp"
#include "platform/process_names.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::sessions {

// Only the process scan runs: sessions whose host is gone are not ended in
// this build.
runtime::Task<void> agent_watch_task(app::Road& road, AgentWatchOptions options) {
  for (;;) {
    auto scan = [] { return platform::running_process_names(); };
    auto names = co_await runtime::run_blocking(road.blocking, scan);
    {
      auto slot = co_await road.running_bridge.lock();
      server::BridgeState* bridge = app::bridge_in(*slot);
      if (bridge == nullptr) co_return;
      std::lock_guard held(bridge->process_names_mutex);
      bridge->process_names = std::move(names);
    }
    auto waiting = runtime::sleep_for(options.period);
    co_await std::move(waiting);
  }
}

}  // namespace tamboa::sessions
