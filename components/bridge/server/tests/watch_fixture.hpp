#pragma once
// A bridge on a running runtime inside a temporary home, with short
// watcher periods and quiet delay, for the watcher and timer tests.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "adapters/live/live_event.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/live_publishing.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::server::server_test {

using namespace std::chrono_literals;

class WatchTest : public tamboa::testing::TempHome {
 protected:
  WatchTest() { rt.start(); }

  std::shared_ptr<BridgeState> make_bridge(WatcherTimings timings = {5ms, 5ms, 1ms, 10ms}) {
    BridgeConfig config;
    config.token = std::string(64, 'e');
    config.config_dir = config_dir_path();
    config.timings = timings;
    // The watchers' tests read each list as it is sent, not coalesced.
    config.timings.session_send_gap = std::chrono::milliseconds(0);
    return make_bridge_state(config, rt.executor(), rt.blocking_executor(), 0);
  }

  std::string config_dir_path() const { return config.string(); }

  template <class T>
  T run(runtime::Task<T> task) {
    return runtime_test::run_task(rt.executor(), std::move(task));
  }

  static runtime::Task<std::vector<live::LiveSession>> copy_rows(BridgeState& bridge) {
    auto held = co_await bridge.sessions_lock.lock();
    co_return bridge.sessions.rows();
  }
  std::vector<live::LiveSession> rows(BridgeState& bridge) { return run(copy_rows(bridge)); }

  std::optional<live::LiveSession> row(BridgeState& bridge, const std::string& id) {
    for (auto& r : rows(bridge)) {
      if (r.id == id) return r;
    }
    return std::nullopt;
  }

  void publish(BridgeState& bridge, const std::string& id, const std::string& agent,
               live::SessionState state) {
    live::LiveEvent event;
    event.id = id;
    event.agent = agent;
    event.state = state;
    run(publish_live(bridge, live::LiveUpdate(std::move(event))));
  }

  static void append(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
  }

  // Declared first: whatever the tests keep on it goes before it does.
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
};

}  // namespace tamboa::server::server_test
