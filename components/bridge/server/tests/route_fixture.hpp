#pragma once
// A bridge that serves its routes on a loopback port, for the hook route
// tests: started with the tests' token and a clock the test moves by hand,
// and the session rows it publishes.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "adapters/live/live_session.hpp"
#include "bridge/server/bridge_start.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge_fixture.hpp"

namespace tamboa::server::server_test {

inline const std::string route_token(64, 'c');

class RouteTest : public BridgeTest {
 protected:
  BridgeHandle start_bridge(BridgeConfig config = {}) {
    config.token = route_token;
    config.config_dir = std::string("/nonexistent/tam-boa-test");
    if (!config.clock) config.clock = clock.clock();
    auto started = start(rt, config);
    if (auto* error = std::get_if<BindError>(&started)) {
      ADD_FAILURE() << error->message;
      std::abort();
    }
    return std::move(std::get<BridgeHandle>(started));
  }

  std::optional<live::LiveSession> row(BridgeState& bridge, const std::string& id) {
    for (auto& session : run(sessions_snapshot(bridge))) {
      if (session.id == id) return session;
    }
    return std::nullopt;
  }

  ManualClock clock;
};

}  // namespace tamboa::server::server_test
