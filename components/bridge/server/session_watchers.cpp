/*
 * Hands the two watcher coroutines to the bridge's executor, along with the shared bridge pointer.
 * Each call spawns another task, so one call per bridge gives one watcher.
 */
#include "bridge/server/session_watchers.hpp"

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/cursor_follower.hpp"
#include "bridge/server/grok_idle_watch.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::server {

void start_grok_idle_watch(const std::shared_ptr<BridgeState>& bridge) {
  runtime::spawn(bridge->executor, grok_idle_watch(bridge));
}

void start_cursor_follower(const std::shared_ptr<BridgeState>& bridge) {
  runtime::spawn(bridge->executor, cursor_transcript::follow_transcript(bridge));
}

}  // namespace tamboa::server
