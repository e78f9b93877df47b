#pragma once
// The one step through which every live update (from the hook routes, the
// relay, the Cursor follower and the release of a waiting request) enters
// the session list, reaches the desktop and arms its session's quiet timer.
#include <string>
#include <string_view>
#include <vector>

#include "adapters/live/live_session.hpp"
#include "adapters/live/live_update.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// Merges the update into the session list; a change is sent on the session
// channel (gathered with the changes close after it) and logged to the
// extra hook log. The quiet timer is armed either
// way.
runtime::Task<void> publish_live(BridgeState& bridge, live::LiveUpdate update);

// "live agent=... state=... t=<unix ms>" and a line feed; empty for Nothing.
std::string live_log_line(const live::LiveUpdate& update);

// The quiet-timer key of an update.
struct LiveStateKey {
  std::string session_id;
  std::string agent;  // empty for End and Answered
  std::string state;
};
LiveStateKey live_state_word(const live::LiveUpdate& update);

// The event's state word, "drop" for End, "thinking" for Answered.
std::string_view state_word(const live::LiveUpdate& update);

// A copy of the session list without its stale rows; when a row was
// dropped the list is also sent on the session channel.
runtime::Task<std::vector<live::LiveSession>> sessions_snapshot(BridgeState& bridge);

}  // namespace tamboa::server
