#pragma once
// A real bridge on a free loopback port, in a home of its own, with a
// fixed token: what the tests that talk to it over HTTP stand on.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "bridge/server/bridge_start.hpp"
#include "bridge/server/bridge_state.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::testing {

// Runs the task on the runtime and waits for it; a task that hangs stops
// the test program rather than the whole run.
template <class T>
T run(runtime::Runtime& rt, runtime::Task<T> task) {
  using namespace std::chrono_literals;
  auto done = boost::asio::co_spawn(rt.executor(), std::move(task), boost::asio::use_future);
  if (done.wait_for(20s) != std::future_status::ready) std::abort();
  return done.get();
}

class RunningBridge : public TempHome {
 protected:
  explicit RunningBridge(std::string token) : token(std::move(token)) {}

  void SetUp() override {
    TempHome::SetUp();
    std::filesystem::create_directories(config);
    rt.start();
    server::BridgeConfig bridge_config;
    bridge_config.token = token;
    bridge_config.config_dir = config;
    auto started = server::start(rt, bridge_config);
    ASSERT_TRUE(std::holds_alternative<server::BridgeHandle>(started));
    handle.emplace(std::move(std::get<server::BridgeHandle>(started)));
  }
  void TearDown() override {
    handle.reset();
    rt.stop();
    rt.join();
    TempHome::TearDown();
  }

  server::BridgeState& bridge() { return *handle->bridge; }

  // The next card list that shows a card; its first card's id.
  std::string next_card_id(runtime::Listener<std::vector<Card>>& cards) {
    using namespace std::chrono_literals;
    for (;;) {
      auto got = run(rt, runtime::with_timeout(cards.receive(), 15s));
      if (!got) return {};
      if (const auto* list = std::get_if<0>(&*got); list != nullptr && !list->empty()) return list->front().id;
    }
  }

  const std::string token;
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
  std::optional<server::BridgeHandle> handle;
};

}  // namespace tamboa::testing
