#pragma once
// The end of the command route: the wait for the user's answer on the
// request's reply slot, bounded per agent, and the answer turned into the
// session's row, the agent's own hook reply, the arrival record and the
// outcome word.
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/command/hook_reply.hpp"
#include "platform/json_text.hpp"
#include "adapters/live/outcome.hpp"
#include "bridge/server/command_approval.hpp"
#include "bridge/server/http_server.hpp"
#include "bridge/server/release_guard.hpp"
#include "bridge/server/resolution.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// The bridge's wait for the agent: the card wait for codex and claude, the
// short wait for the others, each less the reply margin.
std::chrono::milliseconds command_wait_limit(const BridgeState& bridge, CommandAgent agent);

struct ResolutionWords {
  std::string_view arrival;  // the hook-arrival word
  live::Outcome outcome;     // the reply body's `result`
};
ResolutionWords resolution_words(const Resolution& resolution);

inline constexpr std::string_view answer_prefix = "The user answered on Tam Boa: ";

// The agent's reply to the resolution, in its own hook format.
HookReply command_reply(CommandAgent agent, const json_text::Json& payload, const Resolution& resolution);

// The wait and the answer, for a caller that awaits them in its own frame:
// a thousand waits then keep no frame of the wait's own steps. They take
// their values by reference from the caller's frame, which outlives them
// (a value parameter is one copy in the caller's frame and one in the
// callee's). Before the receive on wait.receiver (for command_wait_limit),
// the guard that releases an own card when the route is dropped; after it,
// `got` is the answer, or Released at the limit (an own card then goes).
std::optional<ReleaseGuard> wait_guard(const std::shared_ptr<BridgeState>& bridge, const CardWait& wait);
runtime::Task<void> wait_ended(BridgeState& bridge, const CardWait& wait, std::optional<Resolution>& got,
                               std::optional<ReleaseGuard>& guard);
// After it: publishes, records and answers.
runtime::Task<HttpResponse> answer_command(std::shared_ptr<BridgeState> bridge, const CommandRequest& request,
                                           const Resolution& resolution);

}  // namespace tamboa::server
