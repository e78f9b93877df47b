#pragma once
// The relay's process-wide switch: set by the bridge start-up from
// relay.json; the relay worker runs only while it is on.
#include <atomic>

namespace tamboa::relay {

extern std::atomic<bool> ENABLED;

}  // namespace tamboa::relay
