#pragma once
// Turns one agent's hook payload into at most one change of the live
// session list. Pure: reads the payload and returns a value.
#include "platform/json_text.hpp"
#include "adapters/live/live_event.hpp"
#include "adapters/live/live_update.hpp"

#include <string_view>

namespace tamboa::live {

// `Event`, `End` or `Nothing`; an unknown agent or event gives `Nothing`.
LiveUpdate event_status(std::string_view agent_id, const json_text::Json& payload);

// A request that now waits for the user on a card.
LiveEvent waiting_card_event(std::string_view agent_key, const json_text::Json& payload);

// The question, approval or plan cue of a "waiting" or "question" event;
// none for any other state.
std::optional<SessionCue> build_cue(std::string_view agent_key, const json_text::Json& payload,
                                    SessionState state);

}  // namespace tamboa::live
