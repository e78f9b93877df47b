/*
 * Answers Claude Code's HTTP hooks. hook_claude checks the peer and the token, takes the
 * hook_steps turn, parses the body, publishes the session change and then branches on the event
 * name. PreToolUse goes to await_card alone; PermissionRequest tries await_card first and then
 * permission_request, which runs through the allow rules and puts up a card when none of them
 * settles the call. The turn is passed down by reference so that it can be given up before a long
 * wait. The empty reply is the exit wherever the bridge has no decision to give.
 */
#include "bridge/server/hook_claude.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/live/claude_hook_input.hpp"
#include "adapters/live/event_status.hpp"
#include "adapters/live/fingerprint.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/permission_summary.hpp"
#include "platform/text.hpp"
#include "bridge/diag/log_writer.hpp"
#include "bridge/diff/edit_preview.hpp"
#include "bridge/server/approval_policy.hpp"
#include "bridge/server/bridge_events.hpp"
#include "bridge/server/bridge_policy.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/card_join.hpp"
#include "bridge/server/card_wait.hpp"
#include "bridge/server/claude_payload.hpp"
#include "bridge/server/claude_reply.hpp"
#include "bridge/server/grok_compat.hpp"
#include "bridge/server/hook_command.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge/server/release_guard.hpp"
#include "bridge/server/request_gate.hpp"
#include "bridge/server/session_rule_match.hpp"

namespace tamboa::server {
namespace {

using json_text::Json;

constexpr std::string_view agent = "claude";

// Compared exactly, case included: "Stop" updates the session list, while "stop" would publish
// nothing.
constexpr std::array<std::string_view, 8> lifecycle_events = {
    "Stop", "PostToolUse", "PermissionRequest", "PreToolUse", "SessionEnd", "Notification", "SessionStart",
    "UserPromptSubmit"};

bool is_lifecycle(std::string_view event) {
  for (const auto name : lifecycle_events) {
    if (name == event) return true;
  }
  return false;
}

// A body that does not parse becomes JSON null, so the checks that take the result need no failure
// path of their own.
Json any_json(std::string_view body) { return json_text::parse(body).value_or(Json(nullptr)); }

// Grok CLI's hooks come here without the token: they get {} so they go on.
runtime::Task<HttpResponse> refused(BridgeState& bridge, const HttpRequest& request) {
  const Json body = any_json(request.body);
  std::vector<live::LiveSession> sessions;
  {
    // The rows are copied out so that the lock is already free when grok_like goes through them.
    auto held = co_await bridge.sessions_lock.lock();
    sessions = bridge.sessions.rows();
  }
  if (grok_like(request.user_agent, body, sessions)) co_return HttpResponse{200, "application/json", "{}"};
  co_return HttpResponse{401, "", ""};
}

// Steps from the page check on: settled at once, or a card and its answer.
runtime::Task<HttpResponse> permission_request(std::shared_ptr<BridgeState> bridge, live::ClaudeHookInput input,
                                               StepsTurn& turn) {
  // Without a live page there is nobody to answer a card, so Claude Code is left to ask in its
  // terminal.
  if (!bridge->page_alive.load()) co_return empty_reply();
  const bool stale = co_await page_went_stale(*bridge);
  if (stale) co_return empty_reply();

  // The id needs the system's random source; without it nothing can wait.
  const auto id = new_request_id();
  if (!id) co_return empty_reply();
  auto classified = live::classify_permission_request(input);
  if (!classified) co_return empty_reply();
  const live::PermissionSummary summary = std::move(*classified);
  const Json tool_input = input.tool_input.value_or(Json(nullptr));

  // The guard is asked first: a flagged call always gets a card, whatever
  // rule the session holds.
  const std::string target = payload_target(input);
  const bool guard = co_await guard_hit(*bridge, summary.tool, target, input.cwd);
  if (!guard) {
    bool allowed = false;
    {
      auto held = co_await bridge->pending_lock.lock();
      allowed = session_rule_allows(bridge->book.session_rules, summary);
    }
    if (allowed) co_return claude_allow_reply();
  }

  const std::string mode = input.permission_mode.value_or("");
  // The reply is empty rather than an allow, because in such a mode the agent goes on by itself. A
  // flagged call does not leave here.
  if (command::runs_without_asking(agent, mode) && !guard) co_return empty_reply();
  std::string agent_id(agent);
  const bool approved = co_await approval_mode_for(*bridge, std::move(agent_id), summary.tool, target, input.cwd);
  if (approved) co_return claude_allow_reply();
  const std::string project = path_key(input.cwd.value_or(""));
  // The lookup also runs for a flagged call, but the next line then ignores its match.
  const auto rule = always_rule_match(bridge->config_dir, agent, summary.whole_title, project);
  if (rule && !guard) co_return claude_allow_reply();

  // A blank id counts as absent: "  " trims to nothing and leaves this unset, while " t1 " is kept
  // as "t1".
  std::optional<std::string> tool_use_id;
  if (input.tool_use_id) {
    std::string trimmed(text::trim(*input.tool_use_id));
    if (!trimmed.empty()) tool_use_id = std::move(trimmed);
  }
  auto fingerprint = live::request_fingerprint(summary.session, summary.tool, tool_input);
  bridge_event("permission request", "request_id", *id);
  bridge_event("permission request", "tool", summary.tool);

  // The sender travels with the entry and the receiver stays in this frame, so answering the entry
  // is what ends the wait below.
  auto [sender, receiver] = reply_slot(bridge->executor);
  Pending entry;
  entry.reply.emplace(std::move(sender));
  entry.id = *id;
  entry.session_id = summary.session;
  entry.tool_name = summary.tool;
  entry.command_text = summary.command;
  entry.suggestions = summary.suggestions;
  entry.agent_label = "Claude Code";
  entry.title = summary.title;
  // Filled only for titles that begin with "Run "; for other tools the field keeps its default.
  if (summary.title.starts_with("Run ")) entry.whole_command = summary.command;
  entry.detail = summary.detail;
  entry.kind = prompt_kind(summary.tool);
  entry.diff = diff::edit_preview(summary.tool, tool_input);
  entry.project = project;
  entry.tool_use_id = std::move(tool_use_id);
  entry.fingerprint = std::move(fingerprint);
  // The input itself is not kept through the wait: the preview and the fingerprint were already
  // made from it above.
  entry.tool_input = Json(nullptr);
  entry.safety = guard;
  entry.rule_digest = command_rule_digest(summary.whole_title);

  const CardPlace place = co_await join_or_add(*bridge, entry, false);
  // Only the entry's own request releases it when its hook goes away; a
  // joined one waits as long as the entry it joined.
  std::optional<ReleaseGuard> release;
  if (place == CardPlace::own) {
    release.emplace(bridge, *id);
    // Only the request that owns the card publishes the waiting event; a joined one would announce
    // the same card twice.
    live::LiveUpdate waiting = live::waiting_card_event(agent, claude_input_json(input));
    co_await publish_live(*bridge, std::move(waiting));
  }
  // This must come before the wait: a turn still held would keep other hooks queued on hook_steps
  // until the user answers.
  turn.unlock();
  const Resolution resolution = co_await wait_for_card(bridge, std::move(receiver), *id);
  // The wait has ended with a resolution, so the guard must no longer release the entry when this
  // frame goes.
  if (release) release->disarm();
  co_return resolution_reply(resolution);
}

}  // namespace

runtime::Task<HttpResponse> hook_claude(std::shared_ptr<BridgeState> bridge, HttpRequest request) {
  // The peer is checked before the token, so a request from another machine gets 403 whatever
  // token it carries.
  if (!peer_is_loopback(request.peer)) co_return HttpResponse{403, "", ""};
  if (!authorized(bridge->token, request.authorization)) co_return co_await refused(*bridge, request);
  // Taken after the token check, so a refused request does not queue for the turn.
  StepsTurn turn = co_await bridge->hook_steps.lock();

  // This has to read the body before it is dropped below, and it returns before anything is
  // published for the session.
  if (live::has_cursor_version(any_json(request.body))) co_return empty_reply();
  auto read = live::read_claude_hook_input(request.body);
  // Nothing of the request is read again, and this frame lives through a
  // card's wait: its body and headers go now (moved out, not assigned over,
  // which would keep the body's buffer).
  { const HttpRequest spent = std::move(request); }
  if (!read) {
    // Also to bridge.log, as the command route does, until the structured
    // events have somewhere to go.
    constexpr std::string_view unreadable = "claude hook body was not the documented JSON object";
    bridge_event(unreadable, "", "");
    diag::append_log(diag::LogFile::bridge, std::string(unreadable));
    co_return empty_reply();
  }
  live::ClaudeHookInput input = std::move(*read);
  // A missing event name becomes "", which matches no branch below and ends in the empty reply.
  const std::string event = input.hook_event_name.value_or("");

  if (is_lifecycle(event)) {
    Json payload = claude_input_json(input);
    live::LiveUpdate update = live::event_status(agent, payload);
    if (!std::holds_alternative<live::update::Nothing>(update)) {
      std::string agent_id(agent);
      co_await publish_hook_event(*bridge, std::move(update), std::move(agent_id), std::move(payload));
    }
  }

  if (event == "PreToolUse") {
    auto carded = co_await await_card(bridge, std::move(input), turn);
    if (carded) co_return std::move(*carded);
    co_return empty_reply();
  }
  if (event == "Notification") {
    bridge_event("claude notification", "notification_type", input.notification_type.value_or(""));
    co_return empty_reply();
  }
  if (event != "PermissionRequest") co_return empty_reply();

  // await_card gets a copy because permission_request still needs the whole input when no card
  // comes back. The PreToolUse branch can move its input, as nothing follows it.
  live::ClaudeHookInput carded_input = input;
  auto carded = co_await await_card(bridge, std::move(carded_input), turn);
  if (carded) co_return std::move(*carded);
  co_return co_await permission_request(bridge, std::move(input), turn);
}

}  // namespace tamboa::server
