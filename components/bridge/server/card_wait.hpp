#pragma once
// Cards for the two Claude prompt tools (a question card for
// AskUserQuestion, a plan card for ExitPlanMode) and their wait, which both
// hook routes hand their Claude-style requests to; the empty reply that
// lets an agent ask in its own window; and the cue a session shows when a
// reply could not reach the page.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/agent_vocabulary.hpp"
#include "platform/json_text.hpp"
#include "adapters/live/claude_hook_input.hpp"
#include "bridge/server/hook_steps.hpp"
#include "bridge/server/http_server.hpp"
#include "bridge/server/pending.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// 200, no content type, empty body: the hook prints nothing.
HttpResponse empty_reply();

// Waits for a card's answer; at the limit its entry (if it still is there)
// goes, answered Released with whoever joined it.
runtime::Task<Resolution> wait_for_card(std::shared_ptr<BridgeState> bridge, ResolutionReceiver receiver,
                                        std::string id);

// "plan", "question" or "permission", by the tool's kind alone.
std::string prompt_kind(std::string_view tool);

// How long the bridge waits for a card whose hook reads for `hook_read`:
// the bridge's reply margin less, so its own time-out reply still reaches
// the hook.
std::chrono::milliseconds bridge_wait(const BridgeState& bridge, std::chrono::milliseconds hook_read);

// None when the input is not a prompt-tool request (the route goes on with
// its own flow); else the empty reply or the Claude hook reply as JSON.
// The request's turn goes once its card waits.
runtime::Task<std::optional<HttpResponse>> await_card(std::shared_ptr<BridgeState> bridge,
                                                      live::ClaudeHookInput input, StepsTurn& turn);

// The first usable line of a plan: no heading marks, no path or address,
// at most 80 characters; "ExitPlanMode" when none.
std::string plan_title(std::string_view plan);

// "Reply did not reach {agent}, it is asking in its own window".
std::string not_delivered_text(std::string_view agent_id);

// Shows the session as handed back, with an approval cue saying so.
runtime::Task<void> reply_not_delivered_card(BridgeState& bridge, json_text::Json payload, CommandAgent agent);

// True when the page's last heartbeat is older than the page time-out;
// then the flag is cleared and every waiting request is handed back.
runtime::Task<bool> page_went_stale(BridgeState& bridge);

}  // namespace tamboa::server
