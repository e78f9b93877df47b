/*
 * Turns Claude's plan and question hooks into cards and holds the request until the card is
 * settled. await_card filters the event, checks that the page is alive, fills a Pending entry, and
 * adds it to the pending list or joins a plan already waiting; wait_for_card then waits with a
 * limit, and card_response shapes the reply. Where no card can be shown or no decision came, the
 * reply is an empty 200. The pending lock is held only around changes to the list, not during the
 * wait.
 */
#include "bridge/server/card_wait.hpp"

#include <nlohmann/json.hpp>

#include "adapters/claude/decision.hpp"
#include "adapters/command/tool_kind.hpp"
#include "adapters/live/event_status.hpp"
#include "adapters/live/live_event.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/permission_summary.hpp"
#include "adapters/live/question_card.hpp"
#include "adapters/live/tool_names.hpp"
#include "platform/text.hpp"
#include "bridge/server/bridge_events.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/hook_logs.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/release_guard.hpp"
#include "bridge/server/request_gate.hpp"

namespace tamboa::server {
namespace {

using json_text::Json;

constexpr std::size_t max_plan_bytes = 65536;

// The first bytes of a text, never cutting a character in two.
std::string clip_bytes(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    (void)text::next_char(text, pos);
    // The character that crosses the limit is left out whole: with limit 4, "abc" and a two-byte
    // character end at 5, so "abc" is returned.
    if (pos > limit) return std::string(text.substr(0, start));
    end = pos;
  }
  return std::string(text.substr(0, end));
}

HttpResponse json_reply(const Json& value) { return HttpResponse{200, "application/json", json_text::compact(value)}; }

enum class CardSort { question, plan };

// The card's answer turned into the Claude hook reply.
HttpResponse card_response(CardSort sort, bool permission_request, const Json& tool_input,
                           const Resolution& answer) {
  if (sort == CardSort::question) {
    const auto* given = std::get_if<resolution::Answer>(&answer);
    // For a question only an Answer counts; a release or any other resolution gives the empty
    // reply.
    if (given == nullptr) return empty_reply();
    // A filled answers list takes precedence over the single question and answer pair.
    if (!given->answers.empty()) return json_reply(decision::question_answers(given->tool_input, given->answers));
    return json_reply(decision::answer_reply(given->tool_input, given->question, given->answer));
  }
  const bool allow = std::holds_alternative<resolution::Allow>(answer) ||
                     std::holds_alternative<resolution::AllowSession>(answer);
  std::string reason;
  if (const auto* deny = std::get_if<resolution::Deny>(&answer)) {
    reason = deny->message.value_or("");
  } else if (!allow) {
    // Neither allowed nor denied, as after a time-out: the reply carries no decision.
    return empty_reply();
  }
  // The two hook events expect different reply shapes, so the event that asked picks the builder.
  return json_reply(permission_request ? decision::permission_request_decision_reply(allow, tool_input, reason)
                                       : decision::pre_tool_use_reply(allow, tool_input, reason));
}

}  // namespace

HttpResponse empty_reply() { return HttpResponse{200, "", ""}; }

runtime::Task<Resolution> wait_for_card(std::shared_ptr<BridgeState> bridge, ResolutionReceiver receiver,
                                        std::string id) {
  // With the default figures this is 590 s less the 5 s margin, so 585 s.
  const auto limit = bridge_wait(*bridge, bridge->card_wait);
  auto answer = co_await receiver.receive_for(limit);
  if (answer) co_return std::move(*answer);
  {
    // No answer within the limit: the entry is taken back under the lock and a new list is made
    // due, so the page stops showing a card nobody waits on.
    auto held = co_await bridge->pending_lock.lock();
    (void)release_in(bridge->book, id);
    send_cards_locked(*bridge);
  }
  co_return Resolution(resolution::Released{});
}


std::string prompt_kind(std::string_view tool) {
  switch (command::tool_kind(tool, "", std::nullopt).kind) {
    case ToolKind::plan: return "plan";
    case ToolKind::question: return "question";
    default: return "permission";
  }
}

std::chrono::milliseconds bridge_wait(const BridgeState& bridge, std::chrono::milliseconds hook_read) {
  // A read time of 25 s with a 5 s margin gives 20 s; one of 3 s gives 0, not a negative wait.
  return hook_read > bridge.reply_margin ? hook_read - bridge.reply_margin : std::chrono::milliseconds(0);
}

// Takes the first usable line as the title. From an empty line, "# /etc/x" and "## Fix parser" it
// returns "Fix parser": the first is empty, the second is a path once its marks are gone.
std::string plan_title(std::string_view plan) {
  // The bound includes plan.size(), so an empty plan runs one round with an empty line and then
  // falls through to the fixed title. After the last line, at is size + 1 and the loop ends.
  for (std::size_t at = 0; at <= plan.size();) {
    std::size_t end = plan.find('\n', at);
    if (end == std::string_view::npos) end = plan.size();
    std::string_view line = plan.substr(at, end - at);
    if (line.ends_with('\r') && end < plan.size()) line.remove_suffix(1);
    at = end + 1;
    line = text::trim(line);
    while (line.starts_with('#')) line.remove_prefix(1);
    line = text::trim(line);
    // Skips empty lines and those that look like paths. The colon tests look anywhere in the line,
    // so a line with a web address is passed over too.
    if (line.empty() || line.find(":\\") != std::string_view::npos || line.find(":/") != std::string_view::npos ||
        line.starts_with('/') || line.starts_with('\\')) {
      continue;
    }
    return std::string(text::clip_chars(line, 80));
  }
  return "ExitPlanMode";
}

std::string not_delivered_text(std::string_view agent_id) {
  return "Reply did not reach " + std::string(agent_id) + ", it is asking in its own window";
}

runtime::Task<bool> page_went_stale(BridgeState& bridge) {
  bool stale = false;
  {
    auto held = co_await bridge.heartbeat_lock.lock();
    // Strictly greater: a silence of exactly page_timeout still counts as alive. The lock ends
    // with this block, before hand_back_all runs.
    stale = bridge.now() - bridge.last_heartbeat > bridge.page_timeout;
  }
  if (!stale) co_return false;
  // Cleared before the await, so a request that checks the flag while the cards are being handed
  // back does not add a new one.
  bridge.page_alive.store(false);
  co_await hand_back_all(bridge);
  co_return true;
}

// Reports an undelivered reply as a live event in the waiting state. The same message serves as
// the event's detail and the cue's text; the cue takes no answer and names the session as its jump
// target.
runtime::Task<void> reply_not_delivered_card(BridgeState& bridge, json_text::Json payload, CommandAgent agent) {
  const std::string_view agent_id = command::agent_id(agent);
  live::LiveEvent event = live::build_live_event(agent_id, payload, live::SessionState::waiting, false);
  const std::string message = not_delivered_text(agent_id);
  event.detail = message;
  event.handback = true;
  live::SessionCue cue;
  cue.kind = "approval";
  cue.agent = std::string(agent_id);
  cue.text = message;
  cue.options = {"Open"};
  cue.can_answer = false;
  cue.jump_target = live::session_key(agent_id, payload);
  event.cue = std::move(cue);
  live::LiveUpdate update = std::move(event);
  co_await publish_live(bridge, std::move(update));
}

// Returns nullopt when the event or tool is not one for a prompt card, which differs from an empty
// reply: that one settles the request without a decision.
runtime::Task<std::optional<HttpResponse>> await_card(std::shared_ptr<BridgeState> bridge,
                                                      live::ClaudeHookInput input, StepsTurn& turn) {
  const std::string raw_event = input.hook_event_name.value_or("");
  // A view into raw_event, which therefore has to stay a named local for the whole coroutine.
  const std::string_view event = text::trim(raw_event);
  const std::string tool = input.tool_name.value_or("");
  if ((event != "PermissionRequest" && event != "PreToolUse") || !live::is_prompt_tool(tool)) co_return std::nullopt;
  const std::string key = live::squash_separators(tool);
  const bool question = key == "askuserquestion";
  // Questions get their card on PreToolUse alone.
  if (question && event == "PermissionRequest") co_return empty_reply();

  const Json tool_input = input.tool_input.value_or(Json());
  const std::string cwd = input.cwd.value_or("");
  std::string session = input.session_id.value_or("");
  if (session.empty()) session = std::string(live::unknown_session());

  if (question) {
    // The squashed key let other spellings through to here; only the exact tool name gets a card.
    if (tool != "AskUserQuestion" || !bridge->page_alive.load()) co_return empty_reply();
  } else if (!bridge->page_alive.load()) {
    co_return empty_reply();
  }
  // The flag can still be set although the page has fallen silent, so the heartbeat's age is
  // measured now. If it is too old, the waiting cards are handed back as well.
  const bool stale = co_await page_went_stale(*bridge);
  if (stale) co_return empty_reply();

  Pending entry;
  entry.session_id = session;
  entry.agent_label = "Claude Code";
  entry.project = path_key(cwd);
  entry.tool_input = tool_input;
  if (question) {
    const Json* questions = live::member(tool_input, "questions");
    if (raw_event != "PreToolUse" || questions == nullptr || !questions->is_array() || questions->empty()) {
      co_return empty_reply();
    }
    auto asked = live::question_card(std::vector<Json>(questions->begin(), questions->end()));
    if (asked.empty()) co_return empty_reply();
    entry.tool_name = "AskUserQuestion";
    // The first question fills the card's own prompt, title and options.
    entry.command_text = asked.front().prompt;
    entry.title = live::clip80_ellipsis(asked.front().prompt);
    entry.detail = cwd.empty() ? "AskUserQuestion" : "AskUserQuestion \u00b7 " + cwd;
    entry.kind = "question";
    entry.prompt = asked.front().prompt;
    entry.options = live::copy_options(asked.front().options);
    // The list is set only for two or more questions; a single one is already complete in the
    // fields above. The move comes last because those lines still read asked.
    if (asked.size() >= 2) entry.questions = std::move(asked);
    entry.can_answer = true;
  } else {
    const Json* plan = live::member(tool_input, "plan");
    // A missing plan, or one that is not a string, becomes empty text and so gets the title
    // "ExitPlanMode".
    const std::string plan_text = plan != nullptr && plan->is_string() ? plan->get<std::string>() : std::string();
    entry.tool_name = "ExitPlanMode";
    entry.title = plan_title(plan_text);
    entry.detail = "ExitPlanMode";
    entry.kind = "plan";
    entry.plan = clip_bytes(plan_text, max_plan_bytes);
  }
  const auto id = new_request_id();
  // Nothing is registered yet, so giving up here leaves nothing to undo.
  if (!id) co_return empty_reply();
  entry.id = *id;
  const auto sort = question ? CardSort::question : CardSort::plan;
  const bool permission_request = raw_event == "PermissionRequest";

  auto [sender, receiver] = reply_slot(bridge->executor);
  bool joined = false;
  {
    auto held = co_await bridge->pending_lock.lock();
    // A plan joins one already waiting for the same session, so a PreToolUse and a
    // PermissionRequest for it share a card. Questions do not join here.
    if (!question) {
      for (auto& other : bridge->book.pending) {
        if (other.tool_name == "ExitPlanMode" && other.session_id == session) {
          other.joined.push_back(std::move(sender));
          joined = true;
          break;
        }
      }
    }
    if (!joined) {
      // The sender goes either here or into the other entry's joined list, never both, as it can
      // be moved only once.
      entry.reply.emplace(std::move(sender));
      bridge->book.pending.push_back(std::move(entry));
      timing_log("hook", *id);
      send_cards_locked(*bridge);
    }
  }
  if (question) bridge_event("question", "request_id", *id);

  std::optional<ReleaseGuard> guard;
  // A joined request added no entry under its own id, so it has nothing to guard.
  if (!joined) guard.emplace(bridge, *id);
  // Given up before the wait, which can last minutes: kept, the turn would count against the limit
  // on hook requests running their steps.
  turn.unlock();
  Resolution answer = co_await wait_for_card(bridge, std::move(receiver), *id);
  if (guard) guard->disarm();
  // Uses this request's own event and input, so two requests sharing one plan card each get the
  // reply shape they expect.
  co_return card_response(sort, permission_request, tool_input, answer);
}

}  // namespace tamboa::server
