/*
 * Takes a command hook request to one of two ends: a finished HTTP reply, or a wait on a pending
 * card. approve_or_card reads the facts once, then tries the shortcuts in order: the agent's own
 * mode, the approval mode, a stored always rule. What is left is either passed back to the agent
 * or built into a pending entry. The entry keeps the sender of a reply slot and the caller gets
 * the receiver. The arrival and the waiting row are published only after the entry has its place.
 */
#include "bridge/server/command_approval.hpp"

#include <nlohmann/json.hpp>

#include "adapters/command/card_text.hpp"
#include "adapters/command/decision_reply.hpp"
#include "adapters/command/fallback_reply.hpp"
#include "adapters/live/event_status.hpp"
#include "adapters/live/fingerprint.hpp"
#include "adapters/live/outcome.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/payload_mode.hpp"
#include "adapters/live/tool_activity.hpp"
#include "adapters/live/tool_names.hpp"
#include "platform/text.hpp"
#include "bridge/diff/edit_preview.hpp"
#include "bridge/server/approval_policy.hpp"
#include "bridge/server/bridge_events.hpp"
#include "bridge/server/bridge_policy.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/card_join.hpp"
#include "bridge/server/card_wait.hpp"
#include "bridge/server/hook_arrivals.hpp"
#include "bridge/server/hook_reply_body.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge/server/request_fields.hpp"
#include "bridge/server/request_gate.hpp"

namespace tamboa::server {
namespace {

using live::Outcome;

std::string_view word(Outcome outcome) { return live::outcome_word(outcome); }

// The prompts whose own row already shows the question, so a new card
// publishes no waiting event for them.
bool row_shows_prompt(const CommandRequest& request) {
  // The event names below are lower case, as event_word is; an agent with no branch here gets the
  // waiting event published.
  const std::string_view key = live::canonical_agent_key(request.agent_id);
  const std::string& event = request.event_word;
  const std::string tool = live::tool_key(request.payload);
  if (key == "grok") return event == "pretooluse" && tool == "askuserquestion";
  if (key == "copilot") return event == "permissionrequest" && (tool == "askuserquestion" || tool == "askuser");
  if (key == "claude") {
    // For a claude permission request or pre-tool event the tool must be a prompt tool too, while
    // an elicitation counts whatever its tool is.
    return ((event == "permissionrequest" || event == "pretooluse") &&
            live::is_prompt_tool(live::tool_name(request.payload))) ||
           event == "elicitation";
  }
  if (key == "cursor") return event == "pretooluse" && live::payload_is_prompt_tool(request.payload);
  return false;
}

// Notes the arrival as "passed" before it serves the given reply. No card or row update comes from
// here, and the outcome is lifecycle, as no card decided it.
runtime::Task<HttpResponse> passed_back(BridgeState& bridge, const CommandRequest& request, HookReply reply) {
  std::string passed = "passed";
  co_await note_hook_arrival(bridge, request.agent, request.payload, std::move(passed));
  co_return reply_json(reply, word(Outcome::lifecycle));
}

}  // namespace

runtime::Task<RequestFacts> request_facts(BridgeState& bridge, const CommandRequest& request) {
  RequestFacts facts;
  // This copy with the tool name added feeds both the tool, target and folder below and the card
  // texts later, so they describe the same call.
  facts.tool_input = payload_with_tool_name(request.agent, request.payload);
  auto command = payload_tool_command(facts.tool_input);
  facts.tool_name = std::move(command.tool_name);
  facts.target = std::move(command.target);
  facts.working_folder = std::move(command.working_folder);
  facts.mode_or_timestamp = live::payload_mode_or_timestamp(request.agent, request.payload,
                                                            request.caller_env.claude_project_dir,
                                                            request.caller_env.vscode_pid);
  facts.tool_use_id = live::tool_use_id(request.payload);
  facts.fingerprint = live::payload_fingerprint(request.payload);
  facts.session_id = live::session_key(live::canonical_agent_key(request.agent_id), request.payload);
  // Only a vscode request can be join-only, and only when the check above found neither a mode nor
  // a timestamp. approve_or_card then skips every shortcut for it, and it never gets the grok and
  // copilot question form.
  facts.join_only = request.agent == CommandAgent::vscode && !facts.mode_or_timestamp;
  // Stays last: it needs the tool name, target and folder filled in above, and is the only step
  // here that can suspend.
  facts.guard = co_await guard_hit(bridge, facts.tool_name, facts.target, facts.working_folder);
  co_return facts;
}

runtime::Task<void> publish_tool_running(BridgeState& bridge, const CommandRequest& request) {
  if (request.agent == CommandAgent::claude) co_return;
  live::LiveUpdate running = live::tool_activity_event(request.agent_id, request.payload, true);
  co_await publish_live(bridge, std::move(running));
}

namespace {

// Steps that may settle a request at once: the agent's own permission mode
// and the approval mode. Each step of its own coroutine, so that the frame
// of a request queued for the pending lock holds none of their values.
runtime::Task<std::optional<HttpResponse>> allowed_at_once(BridgeState& bridge, const CommandRequest& request,
                                                           const RequestFacts& facts) {
  // Either spelling of the key is read; a request with neither is judged with an empty mode.
  const std::string mode = payload_fields(request.payload, {"permission_mode", "permissionMode"}).value_or("");
  // A guard hit rules out this shortcut, even in a mode that runs without asking; the approval
  // mode below is still asked.
  if (command::runs_without_asking(request.raw_agent, mode) && !facts.guard) {
    co_await publish_tool_running(bridge, request);
    // A pass-through, not a decision: the agent's own mode already lets the tool run. The approval
    // mode below answers with an explicit allow_once instead.
    co_return reply_json(command::pass_through_reply(request.agent, request.payload), word(Outcome::lifecycle));
  }
  const bool allowed =
      co_await approval_mode_for(bridge, request.raw_agent, facts.tool_name, facts.target, facts.working_folder);
  // No value means not settled, and approve_or_card goes on towards a card.
  if (!allowed) co_return std::nullopt;
  co_await publish_tool_running(bridge, request);
  co_return reply_json(command::permission_reply(request.agent, Decision::allow_once, std::nullopt, request.payload),
                       word(Outcome::lifecycle));
}

// A card of its own: the arrival, and the row's waiting state unless the
// row already shows the prompt.
runtime::Task<void> announce_own_card(BridgeState& bridge, const CommandRequest& request) {
  std::string card = "card";
  co_await note_hook_arrival(bridge, request.agent, request.payload, std::move(card));
  if (!row_shows_prompt(request)) {
    live::LiveUpdate waiting = live::waiting_card_event(request.agent_id, request.payload);
    co_await publish_live(bridge, std::move(waiting));
  }
}

}  // namespace

runtime::Task<ApprovalStep> approve_or_card(std::shared_ptr<BridgeState> bridge, const CommandRequest& request) {
  const RequestFacts facts = co_await request_facts(*bridge, request);
  bridge_event("command hook", "tool", facts.tool_name);

  // A join-only request must end on an existing card or with the empty reply, so neither the modes
  // nor the rules may answer it.
  if (!facts.join_only) {
    auto settled = co_await allowed_at_once(*bridge, request, facts);
    if (settled) co_return std::move(*settled);
  }

  // Made here but checked only further down, so a failed id does not keep a rule or a pass-back
  // from answering.
  const auto id = new_request_id();
  const command::CardText texts = command::command_summary(facts.tool_input);
  const std::string project = payload_cwd(request.payload);

  // A question is never settled by a rule, because the allow_once sent here carries no answer
  // text.
  if (!facts.join_only && prompt_kind(facts.tool_name) != "question") {
    const auto rule = always_rule_match(bridge->config_dir, request.agent_id, texts.whole_title, project);
    // The guard outranks a stored rule: with both, the request goes on to a card.
    if (rule && !facts.guard) {
      co_await publish_tool_running(*bridge, request);
      // The rule's own value takes the place that an outcome word has in the other replies, which
      // tells this allow from one given by a mode.
      co_return reply_json(command::permission_reply(request.agent, Decision::allow_once, std::nullopt, request.payload),
                           *rule);
    }
  }

  // Trimmed first, so a title of spaces alone counts as empty. Such a request has nothing to show
  // or no agent to name on a card.
  if (text::trim(texts.title).empty() || text::trim(request.raw_agent).empty()) {
    HookReply pass = command::pass_through_reply(request.agent, request.payload);
    co_return co_await passed_back(*bridge, request, std::move(pass));
  }
  // The id needs the system's random source; without it nothing can wait.
  if (!id) co_return reply_json(command::desktop_unreachable_reply(request.agent, request.payload), word(Outcome::app_closed));

  // The two halves part ways here: the sender goes into the entry, the receiver to the caller
  // inside CardWait. If the plan or question branch below passes the request back, both are
  // dropped unused.
  auto [sender, receiver] = reply_slot(bridge->executor);
  const std::string kind = prompt_kind(facts.tool_name);
  auto questions = payload_questions(request.payload);

  Pending entry;
  entry.id = *id;
  entry.session_id = facts.session_id;
  entry.tool_name = facts.tool_name;
  // For claude the label comes from a fixed word, not from the name the body sent.
  entry.agent_label = agent_card_label(request.agent == CommandAgent::claude ? std::string_view("claude") : std::string_view(request.raw_agent));
  entry.detail = texts.detail;
  entry.diff = diff::edit_preview(facts.tool_name, request.payload);
  entry.project = project;
  entry.tool_use_id = facts.tool_use_id;
  entry.fingerprint = facts.fingerprint;
  // The hit that barred the shortcuts travels with the card.
  entry.safety = facts.guard;
  // Taken from whole_title, the same text always_rule_match was given above; a change to one has
  // to be made to the other.
  entry.rule_digest = command_rule_digest(texts.whole_title);
  const bool asks = request.agent == CommandAgent::grok || request.agent == CommandAgent::copilot;
  // Only these two agents get a question card here, since command_reply can send their answer back
  // as the reason of a deny. Without readable questions they fall through to the branches below.
  if (asks && questions) {
    // The title is made log-safe with a limit of 80, while the prompt keeps the first question
    // whole.
    entry.title = log_safe_text(questions->first_question, 80);
    entry.kind = "question";
    entry.prompt = questions->first_question;
    entry.options = std::move(questions->first_options);
    entry.questions = std::move(questions->questions);
    entry.tool_input = std::move(questions->tool_input);
    entry.can_answer = true;
  } else if (kind == "plan" || kind == "question") {
    // Plans, and questions that the branch above did not take, are left to the agent. Nothing has
    // been added to the pending book yet, so there is nothing to undo.
    HookReply pass = command::pass_through_reply(request.agent, request.payload);
    co_return co_await passed_back(*bridge, request, std::move(pass));
  } else {
    entry.title = texts.title;
    entry.whole_command = texts.command;
    entry.kind = kind;
  }
  entry.reply.emplace(std::move(sender));

  // The entry is complete by now, reply sender included, because it can be answered as soon as it
  // is in the book.
  const CardPlace place = co_await join_or_add(*bridge, entry, facts.join_only);
  if (place == CardPlace::none) {
    // No card took the request, so the hook gets a default reply, not the agent's pass-through
    // form.
    HookReply empty;
    co_return co_await passed_back(*bridge, request, std::move(empty));
  }
  // A joined request announces nothing, as the tool call's card is already there.
  if (place == CardPlace::own) co_await announce_own_card(*bridge, request);
  // The id is this request's own new one even when it joined another card, so own_card has to be
  // checked before the id is used to release an entry.
  co_return CardWait{std::move(receiver), *id, place == CardPlace::own};
}

}  // namespace tamboa::server
