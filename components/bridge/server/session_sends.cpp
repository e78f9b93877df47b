#include "bridge/server/session_sends.hpp"

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/spaced_send.hpp"

namespace tamboa::server {
namespace {

void send_list(BridgeState& bridge) {
  // A copy nobody would read is not made: with a thousand rows it is
  // larger than half a megabyte.
  if (bridge.session_channel.listener_count() == 0) return;
  bridge.session_channel.send(bridge.sessions.rows());
}

}  // namespace

void send_sessions_locked(BridgeState& bridge) {
  send_spaced(bridge, {&BridgeState::session_pace, &BridgeState::sessions_lock, bridge.timings.session_send_gap,
                       send_list});
}

runtime::Task<void> send_sessions(BridgeState& bridge) {
  auto held = co_await bridge.sessions_lock.lock();
  send_sessions_locked(bridge);
}

}  // namespace tamboa::server
