#pragma once
// How a changed session list reaches the session channel: spaced (see
// spaced_send.hpp); the first change after a quiet spell goes out at once.
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// Under the sessions lock, after the list changed.
void send_sessions_locked(BridgeState& bridge);

// Takes the sessions lock; for a caller that changed the list and let go.
runtime::Task<void> send_sessions(BridgeState& bridge);

}  // namespace tamboa::server
