#include "bridge/server/session_watchers.hpp"

namespace tamboa::server {

void start_grok_idle_watch(const std::shared_ptr<BridgeState>&) {}

void start_cursor_follower(const std::shared_ptr<BridgeState>&) {}

}  // namespace tamboa::server
