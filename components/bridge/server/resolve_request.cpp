/*
 * Passes the user's reply to the resolver under the pending lock. An empty result means it was
 * accepted, and only then is the card list sent.
 */
#include "bridge/server/resolve_request.hpp"

#include "bridge/server/bridge_state.hpp"

namespace tamboa::server {

runtime::Task<std::optional<DecideError>> resolve_request(BridgeState& bridge, std::string id, Reply reply) {
  if (!bridge.page_alive.load()) co_return DecideError::not_accepting;
  auto held = co_await bridge.pending_lock.lock();
  const auto refused = resolve_in(bridge.book, id, reply);
  if (!refused) send_cards_locked(bridge);
  co_return refused;
}

}  // namespace tamboa::server
