/*
 * Translates a user's decision into the output, error text and exit code that each command agent's
 * hook expects. A table gives every agent one form for allowing and one for denying, and a single
 * renderer turns a form into a reply. The permission entry point handles the events of two agents
 * that need other words and passes the rest to the table. Elicitation and permission-denied events
 * of one agent have their own builder, which returns no value when the event is not its concern,
 * so the caller can turn to the permission path.
 */
#include "adapters/command/decision_reply.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "adapters/command/payload_walk.hpp"
#include "adapters/live/elicitation.hpp"
#include "platform/text.hpp"

namespace tamboa::command {
namespace {

using json_text::Json;

// The shapes a decision takes; R is the reason.
enum class Form : std::uint8_t {
  // No output, no error text and exit code 0; for several agents this is how an allow is
  // expressed.
  empty,
  exit_code_2,               // stderr R, exit code 2
  permission_request_allow,  // {"hookSpecificOutput":{"decision":{"behavior":"allow"},...}}
  permission_request_deny,
  pre_tool_use_allow,  // {"hookSpecificOutput":{"hookEventName":"PreToolUse",...}}
  pre_tool_use_deny,
  pre_tool_use_allow_reason,  // with the fixed "Allowed in Tam Boa."
  behavior_allow,             // {"behavior":"allow"}
  behavior_deny,              // {"behavior":"deny","message":R}
  permission_allow,           // {"permission":"allow"}
  permission_deny,            // {"agent_message":R,"permission":"deny","user_message":R}
  decision_auto_approve,      // {"decision":"auto_approve"}
  decision_allow,             // {"decision":"allow"}
  decision_deny,              // {"decision":"deny","reason":R}
  cancel_false_allowed,       // {"allowed":true,"cancel":false}
  cancel_true,                // {"cancel":true,"errorMessage":R}
  effect_allow,               // {"effect":"allow"}
  effect_deny,                // {"effect":"deny","message":R}
  reply_once_or_always,       // {"reply":"once"} or {"reply":"always"}
  reply_reject,               // {"message":R,"reply":"reject"}
  action_allow,               // {"action":"allow"}
  action_reject,              // {"action":"reject-and-continue","message":R}
};

// One agent's pair of forms. The agent field is there for the compile-time order check; lookups go
// by position.
struct AgentForms {
  CommandAgent agent;
  Form allow;
  Form deny;
};

using C = CommandAgent;
using F = Form;
// Indexed by the enum's numeric value, so rows must stand in the order of CommandAgent. A new
// agent needs its row at the matching place.
constexpr std::array<AgentForms, command_agent_count> agent_forms = {{
    {C::codex, F::permission_request_allow, F::permission_request_deny},
    {C::gemini, F::empty, F::decision_deny},
    {C::grok, F::empty, F::decision_deny},
    {C::copilot, F::behavior_allow, F::behavior_deny},
    {C::cursor, F::permission_allow, F::permission_deny},
    {C::windsurf, F::empty, F::exit_code_2},
    {C::antigravity, F::decision_auto_approve, F::decision_deny},
    {C::cline, F::cancel_false_allowed, F::cancel_true},
    {C::vscode, F::pre_tool_use_allow, F::pre_tool_use_deny},
    {C::claude, F::permission_request_allow, F::permission_request_deny},
    {C::opencode, F::effect_allow, F::effect_deny},
    {C::kilo, F::reply_once_or_always, F::reply_reject},
    {C::augment, F::empty, F::pre_tool_use_deny},
    {C::amp, F::action_allow, F::action_reject},
    {C::factory, F::pre_tool_use_allow, F::pre_tool_use_deny},
    {C::kiro, F::empty, F::exit_code_2},
    {C::trae, F::pre_tool_use_allow, F::pre_tool_use_deny},
    {C::qwen, F::pre_tool_use_allow_reason, F::pre_tool_use_deny},
    {C::junie, F::decision_allow, F::decision_deny},
    {C::goose, F::decision_allow, F::exit_code_2},
    {C::crush, F::decision_allow, F::decision_deny},
    {C::kimi, F::empty, F::exit_code_2},
    {C::devin, F::empty, F::exit_code_2},
    {C::qoder, F::pre_tool_use_allow, F::pre_tool_use_deny},
    {C::codebuddy, F::pre_tool_use_allow, F::pre_tool_use_deny},
    {C::mistral, F::empty, F::decision_deny},
    {C::pi, F::empty, F::empty},
    {C::hermes, F::empty, F::empty},
    {C::custom, F::empty, F::empty},
    {C::other, F::empty, F::empty},
}};

// Catches swapped rows and a row left out: missing entries at the end of the array are
// zero-filled, so their agent value would not equal their index.
constexpr bool rows_in_agent_order() {
  for (std::size_t i = 0; i < agent_forms.size(); ++i) {
    if (static_cast<std::size_t>(agent_forms[i].agent) != i) return false;
  }
  return true;
}
static_assert(rows_in_agent_order());

// JSON replies go to the output with no error text and exit code 0, even when they deny; the
// refusal is in the JSON alone.
HookReply json_reply(const Json& object) { return {json_text::compact(object), {}, 0}; }

Json hook_output(const Json& inner) { return Json::object({{"hookSpecificOutput", inner}}); }

Json permission_request(const Json& decision) {
  return hook_output(
      Json::object({{"decision", decision}, {"hookEventName", "PermissionRequest"}}));
}

// The reason reaches only the denying forms, and the decision itself is read by one form, the
// once-or-always reply. Whether to allow or deny was settled when the caller chose the form.
HookReply render(Form form, Decision decision, std::string_view reason) {
  const std::string r(reason);
  switch (form) {
    case F::empty: return {};
    // The one form that speaks through the process result: the reason goes to the error text and
    // the output stays empty.
    case F::exit_code_2: return {{}, r, 2};
    case F::permission_request_allow:
      return json_reply(permission_request(Json::object({{"behavior", "allow"}})));
    case F::permission_request_deny:
      return json_reply(permission_request(Json::object({{"behavior", "deny"}, {"message", r}})));
    case F::pre_tool_use_allow:
      return json_reply(hook_output(
          Json::object({{"hookEventName", "PreToolUse"}, {"permissionDecision", "allow"}})));
    case F::pre_tool_use_deny:
      return json_reply(hook_output(Json::object({{"hookEventName", "PreToolUse"},
                                                  {"permissionDecision", "deny"},
                                                  {"permissionDecisionReason", r}})));
    case F::pre_tool_use_allow_reason:
      return json_reply(hook_output(Json::object({{"hookEventName", "PreToolUse"},
                                                  {"permissionDecision", "allow"},
                                                  {"permissionDecisionReason", allowed_reason}})));
    case F::behavior_allow: return json_reply(Json::object({{"behavior", "allow"}}));
    case F::behavior_deny:
      return json_reply(Json::object({{"behavior", "deny"}, {"message", r}}));
    case F::permission_allow: return json_reply(Json::object({{"permission", "allow"}}));
    case F::permission_deny:
      return json_reply(
          Json::object({{"agent_message", r}, {"permission", "deny"}, {"user_message", r}}));
    case F::decision_auto_approve: return json_reply(Json::object({{"decision", "auto_approve"}}));
    case F::decision_allow: return json_reply(Json::object({{"decision", "allow"}}));
    case F::decision_deny:
      return json_reply(Json::object({{"decision", "deny"}, {"reason", r}}));
    // "allowed" tells Cline's command-line plugin that the person allowed
    // it, unlike the fallback {"cancel":false}; Cline itself ignores it.
    case F::cancel_false_allowed:
      return json_reply(Json::object({{"allowed", true}, {"cancel", false}}));
    case F::cancel_true:
      return json_reply(Json::object({{"cancel", true}, {"errorMessage", r}}));
    case F::effect_allow: return json_reply(Json::object({{"effect", "allow"}}));
    case F::effect_deny: return json_reply(Json::object({{"effect", "deny"}, {"message", r}}));
    case F::reply_once_or_always:
      // This form sits only in an allow column, so whatever is not allow_always is a one-time
      // allow.
      return json_reply(
          Json::object({{"reply", decision == Decision::allow_always ? "always" : "once"}}));
    case F::reply_reject:
      return json_reply(Json::object({{"message", r}, {"reply", "reject"}}));
    case F::action_allow: return json_reply(Json::object({{"action", "allow"}}));
    case F::action_reject:
      return json_reply(Json::object({{"action", "reject-and-continue"}, {"message", r}}));
  }
  // Reached only by a value outside the enum, since every form above returns.
  return {};
}

HookReply qwen_permission_request(Decision decision, std::string_view reason,
                                  const Json& payload) {
  const bool allow = is_allow(decision);
  // An allow carries the fixed text and ignores the given reason; only a denial shows it.
  Json inner = Json::object({{"behavior", allow ? "allow" : "deny"},
                             {"message", allow ? allowed_reason : reason}});
  // The suggestions are passed on just for a lasting allow, unchanged. With a one-time allow or a
  // denial the key is left out, as it is when the payload has none.
  if (decision == Decision::allow_always && payload.is_object()) {
    auto found = payload.find("permission_suggestions");
    if (found != payload.end()) inner["updatedPermissions"] = *found;
  }
  return json_reply(permission_request(inner));
}

}  // namespace

HookReply decision_reply(CommandAgent agent, Decision decision,
                         std::optional<std::string_view> reason) {
  auto index = static_cast<std::size_t>(agent);
  // A value beyond the table is treated as other, whose row gives the empty reply for both
  // answers. This keeps the index in range.
  if (index >= agent_forms.size()) index = static_cast<std::size_t>(CommandAgent::other);
  const AgentForms& row = agent_forms[index];
  return render(is_allow(decision) ? row.allow : row.deny, decision, reason_or_default(reason));
}

HookReply permission_reply(CommandAgent agent, Decision decision,
                           std::optional<std::string_view> reason, const Json& payload) {
  const std::string event = event_name(payload);
  // Resolved once here, so the qwen builder, which does not fill in a default, gets a usable
  // reason too.
  const std::string_view r = reason_or_default(reason);
  const bool permission_request_event = event == "permissionrequest";
  if (agent == CommandAgent::devin) {
    // Devin's permission request has words of its own; its other events read the exit code.
    if (permission_request_event) {
      // An allow says "approve", not the "allow" found in the table's decision forms. A denial
      // gives the empty reply, without the reason.
      return is_allow(decision) ? json_reply(Json::object({{"decision", "approve"}}))
                                : HookReply{};
    }
    // Here the table applies: an allow is the empty reply, a denial is exit code 2 with the reason
    // as error text.
    return decision_reply(agent, decision, r);
  }
  if (agent == CommandAgent::qwen && permission_request_event) {
    // Other qwen events fall through to the table, whose forms name PreToolUse instead of
    // PermissionRequest.
    return qwen_permission_request(decision, r, payload);
  }
  return decision_reply(agent, decision, r);
}

// Two results look alike but differ: no value hands the event back to the caller, while an empty
// HookReply is a finished answer that makes no choice for the agent.
std::optional<HookReply> elicitation_reply(CommandAgent agent, const Json& payload,
                                           Decision decision,
                                           std::optional<std::string_view> answer) {
  if (agent != CommandAgent::claude) return std::nullopt;
  const std::string event = event_name(payload);
  if (event == "elicitation") {
    if (!is_allow(decision)) {
      return json_reply(
          hook_output(Json::object({{"action", "decline"}, {"hookEventName", "Elicitation"}})));
    }
    const std::string_view trimmed = answer ? text::trim(*answer) : std::string_view();
    // An allow without any text can't be turned into an accept, because there is nothing to fill
    // the form with. The reply stays empty instead of declining.
    if (trimmed.empty() || !payload.is_object()) return HookReply{};
    const Json* schema = live::requested_schema(payload);
    if (schema == nullptr || !schema->is_object()) return HookReply{};
    auto properties = schema->find("properties");
    // One typed answer can fill only one field, so a schema with no property or with several gets
    // the empty reply.
    if (properties == schema->end() || !properties->is_object() || properties->size() != 1) {
      return HookReply{};
    }
    // The property's name becomes the key: for a schema whose only property is "city", the answer
    // " Oslo " gives {"city":"Oslo"}.
    Json content = Json::object({{properties->begin().key(), std::string(trimmed)}});
    return json_reply(hook_output(Json::object(
        {{"action", "accept"}, {"content", content}, {"hookEventName", "Elicitation"}})));
  }
  if (event == "permissiondenied") {
    Json inner = Json::object({{"hookEventName", "PermissionDenied"}});
    // The retry key is present only on an allow; a denial sends the event name alone and no false
    // value.
    if (is_allow(decision)) inner["retry"] = true;
    return json_reply(hook_output(inner));
  }
  return std::nullopt;
}

}  // namespace tamboa::command
