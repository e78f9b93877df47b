#pragma once
// POST /hook/command: every hook event of every command agent, as the hook
// program sends it. Keeps the session list, the repeat list, the Cursor
// follow list and the Grok session records in step, releases the cards of a
// finished turn, and answers at once with the agent's pass-through reply,
// or, for a request that waits, with the user's answer in the agent's own
// format.
#include <memory>
#include <string>
#include <string_view>

#include "platform/json_text.hpp"
#include "adapters/live/live_update.hpp"
#include "bridge/server/http_server.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// What an await_card response may hold before it counts as broken: the
// body limit and room for the reply around it.
inline constexpr std::size_t card_response_limit = 2 * 1024 * 1024 + 64 * 1024;

inline constexpr std::size_t recent_request_limit = 64;

runtime::Task<HttpResponse> hook_command(std::shared_ptr<BridgeState> bridge, HttpRequest request);

// The live update of a hook, from either hook route: Grok session records
// first; a permission prompt notification for a session that already waits
// on a card is dropped. True when the update went into the session list.
runtime::Task<bool> publish_hook_event(BridgeState& bridge, live::LiveUpdate update, std::string agent_id,
                                       json_text::Json payload);

// A Grok hook seen within the last 500 ms with the same event and tool use
// id; otherwise it is noted. Hooks without a tool use id are never repeats.
runtime::Task<bool> is_grok_repeat(BridgeState& bridge, const json_text::Json& payload);

// Answers every waiting request of the session Released (a turn end);
// how many there were.
runtime::Task<std::size_t> release_session_cards(BridgeState& bridge, std::string session_id);

}  // namespace tamboa::server
