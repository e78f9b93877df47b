#pragma once
// Quiet timers: a session that reported an activity and then fell silent
// while its agent still runs turns quiet. Live publishing arms the timer
// after every update.
#include <string>

namespace tamboa::server {

struct BridgeState;

// Returns at once. Not built yet: the quiet timers come with their own
// change, and until then arming does nothing.
void arm_quiet_timer(BridgeState& bridge, const std::string& session_id, const std::string& agent,
                     const std::string& state);

}  // namespace tamboa::server
