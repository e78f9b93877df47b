#pragma once
// The command route's vocabulary of hook events: the lifecycle events each
// agent is known to send, the events that end a turn, and the class an
// event falls in when it does not wait for the user.
#include <span>
#include <string_view>

#include "platform/json_text.hpp"

namespace tamboa::server {

struct KnownEventsRow {
  std::string_view agent_key;  // canonical agent key
  std::span<const std::string_view> events;  // lower-cased event words
};

// One row per canonical key that has known events.
std::span<const KnownEventsRow> known_event_rows();

// The event word is a lifecycle event of the agent's canonical key; false
// for every key without a row, the empty key included.
bool is_known_event(std::string_view agent_key, std::string_view event_word);

// stop, afterrun, agentstop, interrupt, sessionend, taskcomplete,
// afteragentresponse, post_cascade_response: any agent's turn is over.
bool is_turn_end(std::string_view event_word);

// "sessionend" in any ASCII letter case.
bool is_session_end(std::string_view text);

enum class EventClass { permission, known, unknown };

// Permission when the payload asks for a permission; else known or unknown
// by the agent's row.
EventClass event_class(std::string_view agent_id, const json_text::Json& payload);

}  // namespace tamboa::server
