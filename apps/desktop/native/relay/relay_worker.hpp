#pragma once
// The relay worker: one thread, tam-boa-relay, that keeps the connection to
// the relay service and feeds the remote sessions' events into the bridge.
#include "desktop/native/relay/relay_record.hpp"

namespace tamboa::relay {

// Starts the worker when the switch is on and none runs; returns at once.
void start(RelayRecord& record);

// The worker's body: prepares once, then connects again and again while
// the switch stays on. Leaves `connected` and `running` false.
void run(RelayRecord& record);

}  // namespace tamboa::relay
