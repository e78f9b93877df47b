#pragma once
// Which hook events ask the user for a decision, and so make the hook wait
// for an answer from the desktop.
#include "platform/json_text.hpp"

#include <string_view>

namespace tamboa::live {

// The event asks for a permission decision in the agent's own terms.
bool is_permission_request(std::string_view agent_id, const json_text::Json& payload);

// The hook waits for the user: permission requests (but not Claude's
// AskUserQuestion permission request) and every VS Code Copilot tool call.
bool waits_for_decision(std::string_view agent_id, const json_text::Json& payload);

}  // namespace tamboa::live
