#pragma once
// The Grok session-file watcher: while a Grok session row is busy, it
// follows the session's own event log, and a turn that ended by
// interruption or cancellation turns the row idle.
#include <memory>

#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// One pass: the busy Grok rows are scanned on the blocking pool, the
// records merged and the ended turns applied. False when no Grok row was
// busy, so the caller waits the longer period.
runtime::Task<bool> grok_idle_pass(BridgeState& bridge);

// The task: a pass, then the busy or idle period, for as long as the
// bridge lives.
runtime::Task<void> grok_idle_watch(std::weak_ptr<BridgeState> bridge);

}  // namespace tamboa::server
