#pragma once
// Grok CLI posts its hooks to the Claude route without the bridge token;
// such a refused request is let go quietly instead of failing the hook.
#include <optional>
#include <string>
#include <vector>

#include "platform/json_text.hpp"
#include "adapters/live/live_session.hpp"

namespace tamboa::server {

// The User-Agent (printable ASCII, tabs allowed) names grok; or the body
// has a "hookEventName" key; or its trimmed "sessionId" is the id of a
// session row whose agent is "grok".
bool grok_like(const std::optional<std::string>& user_agent, const json_text::Json& body,
               const std::vector<live::LiveSession>& sessions);

}  // namespace tamboa::server
