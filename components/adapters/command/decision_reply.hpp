#pragma once
// The user's decision rendered in each command agent's own hook format.
#include <optional>
#include <string_view>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/command/hook_reply.hpp"
#include "platform/json_text.hpp"

namespace tamboa::command {

// No reason means "Denied in Tam Boa."; allow replies carry no reason except
// qwen's fixed one.
HookReply decision_reply(CommandAgent agent, Decision decision,
                         std::optional<std::string_view> reason);

// decision_reply, except for the permission-request forms of devin and qwen;
// qwen passes on the agent's rule suggestions when the user allows always.
HookReply permission_reply(CommandAgent agent, Decision decision,
                           std::optional<std::string_view> reason, const json_text::Json& payload);

// Claude's elicitation and permission-denied replies. No value means this
// builder does not answer the event and permission_reply should.
std::optional<HookReply> elicitation_reply(CommandAgent agent, const json_text::Json& payload,
                                           Decision decision,
                                           std::optional<std::string_view> answer);

}  // namespace tamboa::command
