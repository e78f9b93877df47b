#include "bridge/server/bridge_state.hpp"

#include "bridge/diag/config_dir.hpp"
#include "bridge/server/pending.hpp"
#include "bridge/server/spaced_send.hpp"
#include "platform/runtime/runtime.hpp"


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

// Under pending_lock: builds the list from the pending list as it stands.
void send_card_list(BridgeState& bridge) {
  // A list nobody would get is not built; a listener that comes later
  // gets the list of the next change.
  if (bridge.card_channel.listener_count() == 0) return;
  // A list the forwarder has not taken yet is replaced, not queued behind:
  // with a thousand cards waiting each list is about a megabyte.
  bridge.card_channel.send_newest(cards_from_pending(bridge.book.pending));
}

}  // namespace

void send_cards_locked(BridgeState& bridge) {
  // Built once the lock is let go, so that it carries every change made
  // before, and no other list can overtake it.
  send_spaced(bridge, {&BridgeState::card_pace, &BridgeState::pending_lock, bridge.timings.card_send_gap,
                       send_card_list, /*after_unlock=*/true});
}

}  // namespace tamboa::server
