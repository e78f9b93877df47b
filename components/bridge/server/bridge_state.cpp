#include "bridge/server/bridge_state.hpp"

#include "bridge/diag/config_dir.hpp"
#include "bridge/server/pending.hpp"
#include "platform/runtime/runtime.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace tamboa::server {

std::shared_ptr<BridgeState> make_bridge_state(const BridgeConfig& config, runtime::Executor executor,
                                               runtime::Executor blocking, std::uint16_t port) {
  auto bridge = std::make_shared<BridgeState>();
  bridge->token = config.token;
  if (config.config_dir) {
    bridge->config_dir = config.config_dir->string();
  } else if (const auto folder = diag::config_dir()) {
    bridge->config_dir = folder->string();
  }
  bridge->card_wait = config.card_wait;
  bridge->short_wait = config.short_wait;
  bridge->reply_margin = config.reply_margin;
  bridge->page_timeout = config.page_timeout;
  bridge->watchdog_period = config.watchdog_period;
  bridge->port = port;
  bridge->executor = std::move(executor);
  bridge->blocking = std::move(blocking);
  bridge->clock = config.clock;
  bridge->timings = config.timings;
  bridge->self = bridge;
  bridge->last_heartbeat = bridge->now();
  bridge->agent_modes = config.agent_modes;
  return bridge;
}

namespace {

using Clock = std::chrono::steady_clock;

// Under pending_lock: builds the list from the pending list as it stands.
void send_cards_now(BridgeState& bridge) {
  bridge.cards_sent_at = Clock::now();
  // A list nobody would get is not built; a listener that comes later
  // gets the list of the next change.
  if (bridge.card_channel.listener_count() == 0) return;
  // A list the forwarder has not taken yet is replaced, not queued behind:
  // with a thousand cards waiting each list is about a megabyte.
  bridge.card_channel.send_newest(cards_from_pending(bridge.book.pending));
}

// Builds and sends the list under the lock, so it is the newest one and no
// other list can overtake it; a list due within the gap after the last one
// waits for the gap's end, so the changes meanwhile share it.
runtime::Task<void> send_cards_later(std::shared_ptr<BridgeState> bridge, Clock::time_point at) {
  if (Clock::now() < at) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, at);
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
  auto held = co_await bridge->pending_lock.lock();
  bridge->cards_send_due = false;
  send_cards_now(*bridge);
}

}  // namespace

void send_cards_locked(BridgeState& bridge) {
  // The send already on its way takes the lock after this change.
  if (bridge.cards_send_due) return;
  auto strong = bridge.self.lock();
  if (!strong) {
    bridge.card_channel.send(cards_from_pending(bridge.book.pending));
    return;
  }
  bridge.cards_send_due = true;
  const auto executor = strong->executor;
  const auto gap = std::max(bridge.timings.card_send_gap, std::chrono::milliseconds(0));
  runtime::spawn(executor, send_cards_later(std::move(strong), bridge.cards_sent_at + gap));
}

}  // namespace tamboa::server
