/*
 * Tracks whether the page still speaks and hands waiting requests back once it does not. A sign of
 * life refreshes the heartbeat and the flag under heartbeat_lock; a stop signal or an overdue
 * heartbeat clears the flag. Either path ends in hand_back_all, which changes the book and sends
 * the cards under pending_lock.
 */
#include "bridge/server/page_liveness.hpp"

#include <atomic>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bridge/server/bridge_state.hpp"

namespace tamboa::server {
namespace {

std::atomic<std::uint64_t> hand_backs{0};

}  // namespace

runtime::Task<void> set_page_alive(BridgeState& bridge, bool alive) {
  if (alive) {
    // The heartbeat is fresh before the flag says alive, and the watchdog
    // clears the flag under the same lock, so a tick never takes a page
    // that just spoke for a silent one.
    auto held = co_await bridge.heartbeat_lock.lock();
    bridge.last_heartbeat = bridge.now();
    bridge.page_alive.store(true);
    co_return;
  }
  // The exchange lets just one of several simultaneous callers see the change from true to false,
  // so a repeated stop signal does no second hand back.
  const bool was_alive = bridge.page_alive.exchange(false);
  if (was_alive) co_await hand_back_all(bridge);
}

runtime::Task<void> hand_back_all(BridgeState& bridge) {
  auto held = co_await bridge.pending_lock.lock();
  if (!hand_back_in(bridge.book)) co_return;
  hand_backs.fetch_add(1);
  send_cards_locked(bridge);
}

std::uint64_t hand_back_count() { return hand_backs.load(); }

runtime::Task<void> page_watchdog_tick(BridgeState& bridge) {
  if (!bridge.page_alive.load()) {
    co_await hand_back_all(bridge);
    co_return;
  }
  bool gone = false;
  {
    auto held = co_await bridge.heartbeat_lock.lock();
    if (bridge.now() - bridge.last_heartbeat > bridge.page_timeout) {
      bridge.page_alive.store(false);
      gone = true;
    }
  }
  // The heartbeat lock is already released here, so waiting for pending_lock does not hold up a
  // heartbeat.
  if (gone) co_await hand_back_all(bridge);
}

runtime::Task<void> page_watchdog(std::weak_ptr<BridgeState> weak) {
  const auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor);
  for (;;) {
    std::chrono::milliseconds period{};
    {
      const auto bridge = weak.lock();
      if (!bridge) co_return;
      co_await page_watchdog_tick(*bridge);
      // Read while the strong reference exists; that reference ends before the sleep, so the loop
      // does not keep the bridge alive between ticks.
      period = bridge->watchdog_period;
    }
    timer.expires_after(period);
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
}

}  // namespace tamboa::server
