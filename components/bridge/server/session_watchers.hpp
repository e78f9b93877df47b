#pragma once
// The two long-running watchers that keep sessions current from the
// agents' own files: the Grok session-file watcher and the Cursor
// transcript follower. The bridge start spawns them first, in this order.
#include <memory>

namespace tamboa::server {

struct BridgeState;

// Each spawns its task on the bridge's executor; the task ends only when
// the bridge is gone.
void start_grok_idle_watch(const std::shared_ptr<BridgeState>& bridge);
void start_cursor_follower(const std::shared_ptr<BridgeState>& bridge);

}  // namespace tamboa::server
