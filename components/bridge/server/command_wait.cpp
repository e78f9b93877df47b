/*
 * Covers the command route from the wait on a card to the reply. command_wait_limit gives the
 * time, wait_guard watches over a card the request owns, and wait_ended removes an unanswered card
 * and fills in a missing resolution. answer_command needs that resolution: it updates the session
 * row, builds the agent's reply and notes the arrival. The entry book is touched only under the
 * pending lock.
 */
#include "bridge/server/command_wait.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "adapters/command/decision_reply.hpp"
#include "adapters/command/fallback_reply.hpp"
#include "adapters/live/live_event.hpp"
#include "adapters/live/tool_activity.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/card_wait.hpp"
#include "bridge/server/hook_arrivals.hpp"
#include "bridge/server/hook_reply_body.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge/server/release_guard.hpp"
#include "bridge/server/request_gate.hpp"

namespace tamboa::server {
namespace {

using live::Outcome;

// In the variant's order.
constexpr ResolutionWords words_table[] = {
    {"allow", Outcome::card},        // Allow
    {"allow", Outcome::card},        // AllowSession
    {"deny", Outcome::card},         // Deny
    {"hand_back", Outcome::card},    // Answer
    {"timeout", Outcome::timeout},   // Released
    {"app-closed", Outcome::app_closed},  // Cancelled
};
// Checks the number of rows, not their order: resolution_words indexes by the variant's position,
// so two swapped rows would compile and give the wrong words.
static_assert(std::size(words_table) == std::variant_size_v<Resolution>);

HookReply decided(CommandAgent agent, const json_text::Json& payload, Decision decision,
                  std::optional<std::string_view> text) {
  // The elicitation form is tried first; only when it gives no reply does the permission form
  // apply.
  if (auto reply = command::elicitation_reply(agent, payload, decision, text)) return std::move(*reply);
  return command::permission_reply(agent, decision, text, payload);
}

std::string answer_text(const resolution::Answer& answer) {
  // The list wins over the single answer when it has entries: "a" and "b" become "a; b".
  if (answer.answers.empty()) return answer.answer;
  std::string joined;
  for (const auto& one : answer.answers) {
    if (!joined.empty()) joined += "; ";
    joined += one;
  }
  return joined;
}

}  // namespace

std::chrono::milliseconds command_wait_limit(const BridgeState& bridge, CommandAgent agent) {
  // Codex and claude wait by card_wait, other agents by short_wait.
  const bool long_read = agent == CommandAgent::codex || agent == CommandAgent::claude;
  return bridge_wait(bridge, long_read ? bridge.card_wait : bridge.short_wait);
}

ResolutionWords resolution_words(const Resolution& resolution) { return words_table[resolution.index()]; }

HookReply command_reply(CommandAgent agent, const json_text::Json& payload, const Resolution& resolution) {
  if (std::holds_alternative<resolution::Allow>(resolution)) {
    return decided(agent, payload, Decision::allow_once, std::nullopt);
  }
  if (std::holds_alternative<resolution::AllowSession>(resolution)) {
    return decided(agent, payload, Decision::allow_always, std::nullopt);
  }
  if (const auto* deny = std::get_if<resolution::Deny>(&resolution)) {
    std::optional<std::string_view> message;
    // A view into the resolution's own text, which outlives the call below.
    if (deny->message) message = *deny->message;
    return decided(agent, payload, Decision::deny, message);
  }
  if (const auto* answer = std::get_if<resolution::Answer>(&resolution)) {
    // These two get the answer as the reason of a deny: the prefix, then the answer text made
    // log-safe with a limit of 1000. They are also the agents approve_or_card builds question
    // cards for.
    if (agent == CommandAgent::grok || agent == CommandAgent::copilot) {
      const std::string reason = std::string(answer_prefix) + log_safe_text(answer_text(*answer), 1000);
      return command::decision_reply(agent, Decision::deny, reason);
    }
    // Passes the single answer, not the joined list. If the payload gets no elicitation reply, the
    // hook gets a default one.
    if (auto reply = command::elicitation_reply(agent, payload, Decision::allow_once, answer->answer)) {
      return std::move(*reply);
    }
    return HookReply{};
  }
  // Released and Cancelled end here, as no one decided.
  return command::desktop_unreachable_reply(agent, payload);
}

std::optional<ReleaseGuard> wait_guard(const std::shared_ptr<BridgeState>& bridge, const CardWait& wait) {
  // A joined request gets no guard: the card belongs to another request, which must not lose it
  // when this one leaves.
  if (!wait.own_card) return std::nullopt;
  return ReleaseGuard(bridge, wait.id);
}

runtime::Task<void> wait_ended(BridgeState& bridge, const CardWait& wait, std::optional<Resolution>& got,
                               std::optional<ReleaseGuard>& guard) {
  // No value means the wait ended without an answer. Only the owner takes the entry out, and the
  // cards are sent again under the same lock, so the page gets the book as it is after the
  // release.
  if (!got && wait.own_card) {
    auto held = co_await bridge.pending_lock.lock();
    (void)release_in(bridge.book, wait.id);
    send_cards_locked(bridge);
  }
  // Disarmed only after the release above, so the guard stays armed while this coroutine waits for
  // the lock.
  if (guard) guard->disarm();
  // Joined requests get this too, so answer_command has a resolution in every case.
  if (!got) got.emplace(resolution::Released{});
}

runtime::Task<HttpResponse> answer_command(std::shared_ptr<BridgeState> bridge, const CommandRequest& request,
                                           const Resolution& resolution) {
  // Claude's row is not updated from here. For the others an allow or an answer shows the tool as
  // running and a deny shows an error; an unanswered request makes no update in this step.
  if (request.agent != CommandAgent::claude) {
    std::optional<live::LiveUpdate> update;
    if (std::holds_alternative<resolution::Allow>(resolution) ||
        std::holds_alternative<resolution::AllowSession>(resolution) ||
        std::holds_alternative<resolution::Answer>(resolution)) {
      update = live::tool_activity_event(request.agent_id, request.payload, true);
    } else if (std::holds_alternative<resolution::Deny>(resolution)) {
      update = live::build_live_event(request.agent_id, request.payload, live::SessionState::error, false);
    }
    if (update) co_await publish_live(*bridge, std::move(*update));
  }

  const HookReply reply = command_reply(request.agent, request.payload, resolution);
  const auto* released = std::get_if<resolution::Released>(&resolution);
  const bool unanswered = released != nullptr || std::holds_alternative<resolution::Cancelled>(resolution);
  // A turn that ended is finished: its row must not turn back to waiting.
  if (unanswered && !(released != nullptr && released->turn_ended)) {
    co_await reply_not_delivered_card(*bridge, request.payload, request.agent);
  }
  // The arrival and the outcome are separate words: an Answer is noted as "hand_back" but served
  // with the card outcome, like an allow or a deny.
  const ResolutionWords words = resolution_words(resolution);
  std::string arrival(words.arrival);
  co_await note_hook_arrival(*bridge, request.agent, request.payload, std::move(arrival));
  co_return reply_json(reply, live::outcome_word(words.outcome));
}

}  // namespace tamboa::server
