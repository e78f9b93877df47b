#pragma once
// Quiet timers: a session that reported an activity and then fell silent
// while its agent still runs turns quiet. Live publishing arms the timer
// after every update; each arming counts the session's generation up, so
// only the newest timer of a session can act.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// Returns at once. Starts a timer only when the agent and state qualify;
// either way every earlier timer of the session goes stale.
void arm_quiet_timer(BridgeState& bridge, const std::string& session_id, const std::string& agent,
                     const std::string& state);

// Sleeps out the delay, then turns the row quiet when the timer is still
// the newest of its session, the agent's program runs and the row still
// shows an activity.
runtime::Task<void> quiet_timer_task(std::weak_ptr<BridgeState> bridge, std::string session_id,
                                     std::string agent, std::chrono::milliseconds delay,
                                     std::uint64_t generation);

}  // namespace tamboa::server
