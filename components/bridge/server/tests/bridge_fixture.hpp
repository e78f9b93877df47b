#pragma once
// A bridge state on a running task runtime, with the helpers its tests
// share: a waiting request added the way the routes add one, and the next
// list from a channel.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/pending.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/added_entry.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/waiting_entry.hpp"

namespace tamboa::server::server_test {

using namespace std::chrono_literals;
using runtime_test::run_task;

// A clock the test moves by hand.
struct ManualClock {
  std::shared_ptr<std::atomic<std::chrono::steady_clock::time_point>> at =
      std::make_shared<std::atomic<std::chrono::steady_clock::time_point>>(std::chrono::steady_clock::time_point{} +
                                                                           std::chrono::hours(1));
  MonotonicClock clock() const {
    return [at = at] { return at->load(); };
  }
  void advance(std::chrono::steady_clock::duration by) const { at->store(at->load() + by); }
};

using ::tamboa::testing::add_entry;
using ::tamboa::testing::cards_sent;
using ::tamboa::testing::waiting_entry;

template <class T>
runtime::Task<std::optional<T>> next_value(runtime::Listener<T>& listener, std::chrono::milliseconds limit) {
  for (;;) {
    auto got = co_await runtime::with_timeout(listener.receive(), limit);
    if (!got) co_return std::nullopt;
    if (auto* value = std::get_if<0>(&*got)) co_return std::move(*value);
    if (std::holds_alternative<runtime::Closed>(*got)) co_return std::nullopt;
  }
}

inline std::vector<std::string> ids_of(const std::vector<Card>& cards) {
  std::vector<std::string> ids;
  for (const auto& card : cards) ids.push_back(card.id);
  return ids;
}

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() { rt.start(); }

  std::shared_ptr<BridgeState> make(BridgeConfig config = {}) {
    if (config.token.empty()) config.token = std::string(64, 'e');
    return make_bridge_state(config, rt.executor(), rt.blocking_executor(), 0);
  }

  // A waiting request added the way the routes add one; the route's end
  // of its slot comes back.
  ResolutionReceiver add_waiting(BridgeState& bridge, std::string id) {
    auto [sender, receiver] = reply_slot(rt.executor());
    run(add_entry(bridge, waiting_entry(std::move(id), std::move(sender))));
    return std::move(receiver);
  }

  template <class T>
  T run(runtime::Task<T> task) {
    return run_task(rt.executor(), std::move(task));
  }

  // Declared first: whatever the tests keep on it goes before it does.
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
};

}  // namespace tamboa::server::server_test
