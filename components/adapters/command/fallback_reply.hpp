#pragma once
// Replies given without a decision from the user: when the desktop cannot
// answer a request that waits for the user, and for events that do not wait.
// Which of the two applies is the caller's call (the waits-for-decision test).
#include "adapters/agent_vocabulary.hpp"
#include "adapters/command/hook_reply.hpp"
#include "platform/json_text.hpp"

namespace tamboa::command {

HookReply desktop_unreachable_reply(CommandAgent agent, const json_text::Json& payload);

// Lets the agent go on by itself.
HookReply pass_through_reply(CommandAgent agent, const json_text::Json& payload);

}  // namespace tamboa::command
