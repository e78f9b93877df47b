#pragma once
// How a changed session list reaches the session channel: the first change
// after a quiet spell goes out at once, later ones within the gap are
// gathered into one send of the newest list at the gap's end. A burst of
// hook events then costs one copy of the list per gap, not one per event,
// and the last list sent is always the list as it stands.
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// Under the sessions lock, after the list changed.
void send_sessions_locked(BridgeState& bridge);

// Takes the sessions lock; for a caller that changed the list and let go.
runtime::Task<void> send_sessions(BridgeState& bridge);

}  // namespace tamboa::server
