#pragma once
// A waiting request added to the pending list the way the routes add one,
// and the wait for its card list: lists go out after the lock is let go,
// so a test that subscribes after an addition waits for it to be out.
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/pending.hpp"
#include "platform/runtime/task.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <utility>

namespace tamboa::testing {

// Returns once no card list is due: every change before the call is out
// on the card channel.
inline runtime::Task<void> cards_sent(server::BridgeState& bridge) {
  for (;;) {
    {
      auto held = co_await bridge.pending_lock.lock();
      if (!bridge.card_pace.due) co_return;
    }
    boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(1));
    co_await pause.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
}

// Adds the entry, has its card list sent and returns once it is out.
inline runtime::Task<void> add_entry(server::BridgeState& bridge, Pending entry) {
  {
    auto held = co_await bridge.pending_lock.lock();
    bridge.book.pending.push_back(std::move(entry));
    server::send_cards_locked(bridge);
  }
  co_await cards_sent(bridge);
}

}  // namespace tamboa::testing
