#pragma once
// The two long-running watchers that keep sessions current from the
// agents' own files: the Grok session-file watcher and the Cursor
// transcript follower. The bridge start spawns them first, in this order.
#include <memory>

namespace tamboa::server {

struct BridgeState;

// Not built yet: each watcher comes with its own change, and until then
// these start nothing.
void start_grok_idle_watch(const std::shared_ptr<BridgeState>& bridge);
void start_cursor_follower(const std::shared_ptr<BridgeState>& bridge);

}  // namespace tamboa::server
