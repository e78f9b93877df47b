/*
 * Releases a waiting request after its route is gone. The guard spawns a task that holds its own
 * id and a shared reference to the bridge, so it does not depend on the dying guard. The task
 * gives up pending_lock before publish_live takes sessions_lock.
 */
#include "bridge/server/release_guard.hpp"

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/live_publishing.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::server {

ReleaseGuard::ReleaseGuard(std::shared_ptr<BridgeState> bridge, std::string id)
    : bridge_(std::move(bridge)), id_(std::move(id)) {}

ReleaseGuard::ReleaseGuard(ReleaseGuard&& other) noexcept
    : bridge_(std::move(other.bridge_)), id_(std::move(other.id_)), armed_(other.armed_) {
  // Without this, the moved-from guard would still count as armed when it is destroyed.
  other.armed_ = false;
}

void ReleaseGuard::release_on_drop() {
  if (!armed_) return;
  armed_ = false;
  if (!bridge_ || !bridge_->executor) return;
  const auto executor = bridge_->executor;
  runtime::spawn(executor, release_request(id_, bridge_));
}

runtime::Task<void> release_request(std::string id, std::shared_ptr<BridgeState> bridge) {
  std::optional<std::string> session_id;
  {
    auto held = co_await bridge->pending_lock.lock();
    session_id = release_in(bridge->book, id);
    if (!session_id) co_return;
    send_cards_locked(*bridge);
  }
  // An empty id names no session row to turn back.
  if (session_id->empty()) co_return;
  // Built apart from the co_await: GCC 12 destroys a temporary made inside
  // one twice.
  live::LiveUpdate answered = live::update::Answered{std::move(*session_id)};
  co_await publish_live(*bridge, std::move(answered));
}

}  // namespace tamboa::server
