#include "bridge/server/hook_command.hpp"

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "adapters/command/fallback_reply.hpp"
#include "adapters/live/claude_hook_input.hpp"
#include "adapters/live/event_status.hpp"
#include "adapters/live/live_session.hpp"
#include "adapters/live/outcome.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/waits_for_decision.hpp"
#include "platform/text.hpp"
#include "bridge/diag/log_writer.hpp"
#include "bridge/server/bridge_routes.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/card_wait.hpp"
#include "bridge/server/command_approval.hpp"
#include "bridge/server/command_body.hpp"
#include "bridge/server/command_wait.hpp"
#include "bridge/server/cursor_follow.hpp"
#include "bridge/server/grok_cancel.hpp"
#include "bridge/server/hook_arrivals.hpp"
#include "bridge/server/hook_events.hpp"
#include "bridge/server/hook_reply_body.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge/server/session_sends.hpp"

namespace tamboa::server {
namespace {

using json_text::Json;
using live::Outcome;

constexpr auto repeat_window = std::chrono::milliseconds(500);

std::string_view word(Outcome outcome) { return live::outcome_word(outcome); }

HttpResponse pass_through(CommandAgent agent, const Json& payload, Outcome outcome) {
  return reply_json(command::pass_through_reply(agent, payload), word(outcome));
}

// The raw event text of a Grok hook: taken as sent, not trimmed.
std::string raw_event_text(const Json& payload) {
  for (const char* key : {"hook_event_name", "hookEventName"}) {
    if (const Json* value = live::member(payload, key)) return value->is_string() ? value->get<std::string>() : "";
  }
  return {};
}

runtime::Task<void> drop_restart_rows(BridgeState& bridge, const std::string& agent_id) {
  auto held = co_await bridge.sessions_lock.lock();
  if (bridge.sessions.drop_restart_rows(agent_id)) send_sessions_locked(bridge);
}

runtime::Task<HttpResponse> note_and_answer(BridgeState& bridge, const CommandRequest& request, std::string arrival,
                                            HookReply reply, Outcome outcome) {
  co_await note_hook_arrival(bridge, request.agent, request.payload, std::move(arrival));
  co_return reply_json(reply, word(outcome));
}

// A request that waits for the user's answer: only what the wait needs.
// The steps before it run in coroutines of their own, whose frames are
// gone by then, so each of a thousand waits keeps little.
struct WaitStep {
  CommandRequest request;
  CardWait wait;
};

using CommandStep = std::variant<HttpResponse, WaitStep>;

// Step 10: a Claude prompt tool's card and its answer; none for any other
// request. A coroutine of its own, so that the frame of every other
// request's steps has no room for what this one holds.
runtime::Task<std::optional<HttpResponse>> claude_prompt_step(std::shared_ptr<BridgeState> bridge,
                                                              const CommandRequest& request, StepsTurn& turn) {
  auto input = live::claude_hook_input_from(request.payload);
  if (!input) co_return std::nullopt;
  auto carded = co_await await_card(bridge, std::move(*input), turn);
  if (!carded) co_return std::nullopt;
  // Never an empty reply that would drop the user's answer.
  HookReply reply = carded->body.size() > card_response_limit
                        ? command::desktop_unreachable_reply(request.agent, request.payload)
                        : HookReply{text::valid_utf8(carded->body), "", 0};
  std::string card = "card";
  co_return co_await note_and_answer(*bridge, request, std::move(card), std::move(reply), Outcome::card);
}

// Steps 10 on: the Claude prompt tools, then whether and how it waits.
// The request is the caller's, moved into the wait step when it waits.
runtime::Task<CommandStep> answer_request(std::shared_ptr<BridgeState> bridge, CommandRequest& request,
                                          StepsTurn& turn) {
  if (request.agent == CommandAgent::claude) {
    auto prompt = co_await claude_prompt_step(bridge, request, turn);
    if (prompt) co_return std::move(*prompt);
  }

  const EventClass sort = event_class(request.agent_id, request.payload);
  if (!live::waits_for_decision(request.agent_id, request.payload)) {
    const Outcome outcome = sort == EventClass::known ? Outcome::lifecycle : Outcome::ignored_unknown;
    std::string passed = "passed";
    HookReply pass = command::pass_through_reply(request.agent, request.payload);
    co_return co_await note_and_answer(*bridge, request, std::move(passed), std::move(pass), outcome);
  }

  std::string called = "called";
  co_await note_hook_arrival(*bridge, request.agent, request.payload, std::move(called));
  if (!bridge->page_alive.load()) {
    std::string closed = "app-closed";
    co_await note_hook_arrival(*bridge, request.agent, request.payload, std::move(closed));
    co_await reply_not_delivered_card(*bridge, request.payload, request.agent);
    co_return reply_json(command::desktop_unreachable_reply(request.agent, request.payload), word(Outcome::app_closed));
  }
  const bool stale = co_await page_went_stale(*bridge);
  if (stale) {
    co_await reply_not_delivered_card(*bridge, request.payload, request.agent);
    co_return reply_json(command::desktop_unreachable_reply(request.agent, request.payload), word(Outcome::app_closed));
  }

  ApprovalStep step = co_await approve_or_card(bridge, request);
  if (auto* answered = std::get_if<HttpResponse>(&step)) co_return std::move(*answered);
  co_return WaitStep{std::move(request), std::move(std::get<CardWait>(step))};
}

}  // namespace

runtime::Task<bool> is_grok_repeat(BridgeState& bridge, const Json& payload) {
  const auto tool_use_id = live::tool_use_id(payload);
  if (!tool_use_id) co_return false;
  std::string key = raw_event_text(payload) + "\n" + *tool_use_id;
  auto held = co_await bridge.grok_events_lock.lock();
  const auto now = bridge.now();
  std::erase_if(bridge.grok_events, [&](const auto& seen) { return seen.second <= now && now - seen.second >= repeat_window; });
  for (const auto& seen : bridge.grok_events) {
    if (seen.first == key) co_return true;
  }
  bridge.grok_events.emplace_back(std::move(key), now);
  if (bridge.grok_events.size() > recent_request_limit) {
    bridge.grok_events.erase(bridge.grok_events.begin(),
                             bridge.grok_events.end() - static_cast<std::ptrdiff_t>(recent_request_limit));
  }
  co_return false;
}

runtime::Task<std::size_t> release_session_cards(BridgeState& bridge, std::string session_id) {
  auto held = co_await bridge.pending_lock.lock();
  std::vector<Pending> kept;
  std::size_t released = 0;
  for (auto& entry : bridge.book.pending) {
    if (entry.session_id == session_id) {
      answer_entry(entry, resolution::Released{.turn_ended = true});
      ++released;
    } else {
      kept.push_back(std::move(entry));
    }
  }
  bridge.book.pending = std::move(kept);
  if (released > 0) send_cards_locked(bridge);
  co_return released;
}

runtime::Task<bool> publish_hook_event(BridgeState& bridge, live::LiveUpdate update, std::string agent_id,
                                       Json payload) {
  if (agent_id == "grok") {
    const std::string session = live::session_key("grok", payload);
    if (!session.empty() && session != "grok" && !session.starts_with("grok:") &&
        session.find("..") == std::string::npos) {
      const std::string cwd = live::first_field(payload, live::keys::working_folder).value_or("");
      std::lock_guard held(bridge.grok_sessions_mutex);
      auto& records = bridge.grok_sessions;
      auto it = std::find_if(records.begin(), records.end(),
                             [&](const GrokSessionRecord& r) { return r.session_id == session; });
      if (it != records.end()) {
        if (!cwd.empty()) it->cwd = cwd;
      } else if (!cwd.empty()) {
        grok_cancel::add_record(records, {session, cwd, "", 0, false});
      }
    }
  }
  if (live::event_name(payload) == "notification" && live::notification_type(payload) == "permission_prompt") {
    const std::string session = live::session_key(live::canonical_agent_key(agent_id), payload);
    bool on_card = false;
    {
      auto held = co_await bridge.pending_lock.lock();
      for (const auto& entry : bridge.book.pending) on_card = on_card || entry.session_id == session;
    }
    if (on_card) co_return false;
  }
  co_await publish_live(bridge, std::move(update));
  co_return true;
}

namespace {

// The answer for a request that another road handles or that repeats.
runtime::Task<std::optional<HttpResponse>> compat_or_repeat(BridgeState& bridge, const CommandRequest& request) {
  if (request.agent == CommandAgent::claude && live::has_cursor_version(request.payload)) {
    co_return pass_through(CommandAgent::claude, request.payload, Outcome::ignored_cursor_compat);
  }
  if (request.agent == CommandAgent::cursor && !live::has_cursor_version(request.payload)) {
    const Json* camel = live::member(request.payload, "hookEventName");
    if (camel != nullptr && camel->is_string() && !text::trim(camel->get_ref<const std::string&>()).empty()) {
      co_return pass_through(CommandAgent::cursor, request.payload, Outcome::ignored_grok_compat);
    }
  }
  if (request.agent == CommandAgent::grok) {
    const bool repeat = co_await is_grok_repeat(bridge, request.payload);
    if (repeat) co_return pass_through(CommandAgent::grok, request.payload, Outcome::lifecycle);
  }
  co_return std::nullopt;
}

// The merge of a live event drops the restart rows of the event's agent.
bool merges_own_event(const live::LiveUpdate& update, std::string_view agent_id) {
  const auto* event = std::get_if<live::LiveEvent>(&update);
  return event != nullptr && event->agent == agent_id;
}

// Everything up to the wait, or the answer when there is none. The request
// stays in the route's frame, which outlives this one.
runtime::Task<CommandStep> command_steps(std::shared_ptr<BridgeState> bridge, std::unique_ptr<HttpRequest>& http,
                                         StepsTurn& turn) {
  if (auto refused = hook_gate(bridge->token, *http)) co_return *refused;
  auto parsed = parse_command_body(http->body);
  // Nothing of the request is read again, so its body and headers go now,
  // not after the wait.
  http.reset();
  if (const auto* error = std::get_if<BodyError>(&parsed)) {
    // The hook program gives the agent its own fallback reply for this.
    diag::append_log(diag::LogFile::bridge, "hook/command body refused: " + error->message);
    co_return HttpResponse{400, "", ""};
  }
  auto& body = std::get<CommandBody>(parsed);
  CommandRequest request;
  request.agent = command::agent_from_alias(body.agent);
  request.agent_id = std::string(command::agent_id(request.agent));
  request.raw_agent = std::move(body.agent);
  request.payload = std::move(body.payload);
  request.caller_env = body.caller_env;
  request.event_word = live::event_name(request.payload);

  std::optional<HttpResponse> passed = co_await compat_or_repeat(*bridge, request);
  live::LiveUpdate update = passed ? live::LiveUpdate(live::update::Nothing{})
                                   : live::event_status(request.agent_id, request.payload);
  // Every hook takes its agent's restart rows away. The merge of the
  // request's own event does it in its one pass over the list; a request
  // without such an event takes a pass of its own.
  bool rows_dropped = false;
  if (merges_own_event(update, request.agent_id)) {
    rows_dropped = co_await publish_hook_event(*bridge, std::move(update), request.agent_id, request.payload);
  } else if (!std::holds_alternative<live::update::Nothing>(update)) {
    (void)co_await publish_hook_event(*bridge, std::move(update), request.agent_id, request.payload);
  }
  if (!rows_dropped) co_await drop_restart_rows(*bridge, request.agent_id);
  if (passed) co_return std::move(*passed);
  if (request.agent == CommandAgent::cursor) co_await cursor_follow_step(*bridge, request.payload);

  if (is_turn_end(request.event_word)) {
    std::string session = live::session_key(live::canonical_agent_key(request.agent_id), request.payload);
    if (!session.empty()) (void)co_await release_session_cards(*bridge, std::move(session));
  }
  co_return co_await answer_request(bridge, request, turn);
}

}  // namespace

namespace {

// The payload across the wait: parsed, a small hook payload takes several
// times the bytes of its MessagePack form, and each of a thousand waits
// keeps one. MessagePack gives back every value exactly (numbers too).
std::vector<std::uint8_t> packed(Json& payload) {
  std::vector<std::uint8_t> bytes = Json::to_msgpack(payload);
  bytes.shrink_to_fit();
  payload = nullptr;
  return bytes;
}

Json unpacked(const std::vector<std::uint8_t>& bytes) {
  return Json::from_msgpack(bytes, true, false);
}

// The request is boxed: the route's frame, which lives through the wait,
// then keeps a pointer where it kept the request.
runtime::Task<HttpResponse> command_route(std::shared_ptr<BridgeState> bridge, std::unique_ptr<HttpRequest> http) {
  StepsTurn turn = co_await bridge->hook_steps.lock();
  CommandStep step = co_await command_steps(bridge, http, turn);
  turn.unlock();
  if (auto* answered = std::get_if<HttpResponse>(&step)) co_return std::move(*answered);
  auto& waiting = std::get<WaitStep>(step);
  const std::vector<std::uint8_t> payload = packed(waiting.request.payload);
  std::optional<ReleaseGuard> guard = wait_guard(bridge, waiting.wait);
  std::optional<Resolution> got =
      co_await waiting.wait.receiver.receive_for(command_wait_limit(*bridge, waiting.request.agent));
  co_await wait_ended(*bridge, waiting.wait, got, guard);
  const Resolution& resolution = *got;
  waiting.request.payload = unpacked(payload);
  co_return co_await answer_command(std::move(bridge), waiting.request, resolution);
}

}  // namespace

runtime::Task<HttpResponse> hook_command(std::shared_ptr<BridgeState> bridge, HttpRequest request) {
  return command_route(std::move(bridge), std::make_unique<HttpRequest>(std::move(request)));
}

}  // namespace tamboa::server
