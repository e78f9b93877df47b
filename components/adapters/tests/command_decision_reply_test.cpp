/*
 * Checks the exact stdout text, stderr text and exit code that command agents get for a decision.
 * decision_reply is the base, and its table holds an allow and a deny for each agent.
 * permission_reply also reads the event payload and changes the form for qwen and devin, giving
 * the base form for the other agents tried here. elicitation_reply handles two Claude events and
 * returns no value when the event is not its own. The tables are constant, and reason_of turns
 * their null pointers into an absent reason.
 */
#include "adapters/command/decision_reply.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tamboa::command {
namespace {

using C = CommandAgent;
using D = Decision;

// Keys are in alphabetical order because replies are compared as text, and a different order would
// fail.
constexpr const char* pr_allow =
    R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";
// The message is the wording used when no reason is given; a row that passes its own reason spells
// out the whole reply.
constexpr const char* pr_deny =
    R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Denied in Tam Boa."},"hookEventName":"PermissionRequest"}})";
constexpr const char* pt_allow =
    R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})";
// An agent can share this deny without sharing the allow: augment allows with no output, and qwen
// adds a reason to its allow.
constexpr const char* pt_deny =
    R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"Denied in Tam Boa."}})";
// The reason here is fixed: the qwen row passes x and it does not appear in the output.
constexpr const char* qwen_allow =
    R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow","permissionDecisionReason":"Allowed in Tam Boa."}})";
constexpr const char* decision_deny = R"({"decision":"deny","reason":"Denied in Tam Boa."})";
constexpr const char* exit2 = "Denied in Tam Boa.";

// reason nullptr: no reason given.
struct ReplyRow {
  CommandAgent agent;
  Decision decision;
  const char* reason;
  const char* out;
  const char* err;
  // 2 marks a refusal told by exit code, as for windsurf, kiro, goose, kimi and devin; refusals
  // written as JSON exit with 0.
  int exit_code;
};

// Failures are reported at these lines whichever row is running, so callers set SCOPED_TRACE first
// to show which one broke.
void expect_reply(const HookReply& reply, const char* out, const char* err, int exit_code) {
  EXPECT_EQ(reply.stdout_text, out);
  EXPECT_EQ(reply.stderr_text, err);
  EXPECT_EQ(reply.exit_code, exit_code);
}

// Keeps no reason apart from an empty one: gemini denies with the default wording for the first
// and with an empty reason for the second.
std::optional<std::string_view> reason_of(const char* reason) {
  if (reason == nullptr) return std::nullopt;
  return std::string_view(reason);
}

// An allow is silent, with exit 0, for agents such as gemini, grok and kimi. pi, hermes, custom
// and other are silent for a deny as well, so their reply does not tell the two apart. kilo has
// three rows because its always and once texts differ. The windsurf row with an empty reason
// leaves stderr empty and still refuses through exit code 2.
constexpr ReplyRow decision_rows[] = {
    {C::codex, D::allow_once, nullptr, pr_allow, "", 0},
    {C::codex, D::deny, nullptr, pr_deny, "", 0},
    {C::gemini, D::allow_once, nullptr, "", "", 0},
    {C::gemini, D::deny, nullptr, decision_deny, "", 0},
    {C::gemini, D::deny, "", R"({"decision":"deny","reason":""})", "", 0},
    {C::grok, D::allow_once, nullptr, "", "", 0},
    {C::grok, D::deny, nullptr, decision_deny, "", 0},
    {C::copilot, D::allow_once, nullptr, R"({"behavior":"allow"})", "", 0},
    {C::copilot, D::deny, nullptr, R"({"behavior":"deny","message":"Denied in Tam Boa."})", "", 0},
    {C::cursor, D::allow_once, nullptr, R"({"permission":"allow"})", "", 0},
    {C::cursor, D::deny, "why",
     R"({"agent_message":"why","permission":"deny","user_message":"why"})", "", 0},
    {C::windsurf, D::allow_once, nullptr, "", "", 0},
    {C::windsurf, D::deny, "stop", "", "stop", 2},
    {C::antigravity, D::allow_once, nullptr, R"({"decision":"auto_approve"})", "", 0},
    {C::antigravity, D::deny, nullptr, decision_deny, "", 0},
    {C::cline, D::allow_once, nullptr, R"({"allowed":true,"cancel":false})", "", 0},
    {C::cline, D::deny, nullptr, R"({"cancel":true,"errorMessage":"Denied in Tam Boa."})", "", 0},
    {C::vscode, D::allow_once, nullptr, pt_allow, "", 0},
    {C::vscode, D::deny, nullptr, pt_deny, "", 0},
    {C::claude, D::allow_once, nullptr, pr_allow, "", 0},
    {C::claude, D::deny, nullptr, pr_deny, "", 0},
    {C::opencode, D::allow_once, nullptr, R"({"effect":"allow"})", "", 0},
    {C::opencode, D::deny, nullptr, R"({"effect":"deny","message":"Denied in Tam Boa."})", "", 0},
    {C::kilo, D::allow_once, nullptr, R"({"reply":"once"})", "", 0},
    {C::kilo, D::allow_always, nullptr, R"({"reply":"always"})", "", 0},
    {C::kilo, D::deny, "no", R"({"message":"no","reply":"reject"})", "", 0},
    {C::augment, D::allow_once, nullptr, "", "", 0},
    {C::augment, D::deny, nullptr, pt_deny, "", 0},
    {C::amp, D::allow_once, nullptr, R"({"action":"allow"})", "", 0},
    {C::amp, D::deny, nullptr, R"({"action":"reject-and-continue","message":"Denied in Tam Boa."})",
     "", 0},
    {C::factory, D::allow_once, nullptr, pt_allow, "", 0},
    {C::factory, D::deny, nullptr, pt_deny, "", 0},
    {C::kiro, D::allow_once, nullptr, "", "", 0},
    {C::kiro, D::deny, "stop", "", "stop", 2},
    {C::kiro, D::deny, nullptr, "", exit2, 2},
    {C::trae, D::allow_once, nullptr, pt_allow, "", 0},
    {C::trae, D::deny, nullptr, pt_deny, "", 0},
    {C::qwen, D::allow_once, "x", qwen_allow, "", 0},
    {C::qwen, D::deny, nullptr, pt_deny, "", 0},
    {C::junie, D::allow_once, nullptr, R"({"decision":"allow"})", "", 0},
    {C::junie, D::deny, nullptr, decision_deny, "", 0},
    {C::goose, D::allow_once, nullptr, R"({"decision":"allow"})", "", 0},
    {C::goose, D::deny, "stop", "", "stop", 2},
    {C::crush, D::allow_once, nullptr, R"({"decision":"allow"})", "", 0},
    {C::crush, D::deny, nullptr, decision_deny, "", 0},
    {C::kimi, D::allow_once, nullptr, "", "", 0},
    {C::kimi, D::deny, "stop", "", "stop", 2},
    {C::devin, D::allow_once, nullptr, "", "", 0},
    {C::devin, D::deny, "stop", "", "stop", 2},
    {C::qoder, D::allow_once, nullptr, pt_allow, "", 0},
    {C::qoder, D::deny, nullptr, pt_deny, "", 0},
    {C::codebuddy, D::allow_once, nullptr, pt_allow, "", 0},
    {C::codebuddy, D::deny, nullptr, pt_deny, "", 0},
    {C::mistral, D::allow_once, nullptr, "", "", 0},
    {C::mistral, D::deny, nullptr, decision_deny, "", 0},
    {C::pi, D::allow_once, nullptr, "", "", 0},
    {C::pi, D::deny, nullptr, "", "", 0},
    {C::hermes, D::allow_once, nullptr, "", "", 0},
    {C::hermes, D::deny, nullptr, "", "", 0},
    {C::custom, D::allow_once, nullptr, "", "", 0},
    {C::custom, D::deny, nullptr, "", "", 0},
    {C::other, D::allow_once, nullptr, "", "", 0},
    {C::other, D::deny, nullptr, "", "", 0},
    // A given reason reaches every deny shape.
    {C::codex, D::deny, "R",
     R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"R"},"hookEventName":"PermissionRequest"}})",
     "", 0},
    {C::vscode, D::deny, "R",
     R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"R"}})",
     "", 0},
    {C::qwen, D::deny, "R",
     R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"R"}})",
     "", 0},
    {C::copilot, D::deny, "R", R"({"behavior":"deny","message":"R"})", "", 0},
    {C::antigravity, D::deny, "R", R"({"decision":"deny","reason":"R"})", "", 0},
    {C::cline, D::deny, "R", R"({"cancel":true,"errorMessage":"R"})", "", 0},
    {C::opencode, D::deny, "R", R"({"effect":"deny","message":"R"})", "", 0},
    {C::amp, D::deny, "R", R"({"action":"reject-and-continue","message":"R"})", "", 0},
    {C::windsurf, D::deny, "", "", "", 2},
    // Quotes, backslashes and line breaks are escaped in JSON, raw on stderr.
    {C::gemini, D::deny, "say \"hi\"\\\n\xC3\xA9",
     "{\"decision\":\"deny\",\"reason\":\"say \\\"hi\\\"\\\\\\n\xC3\xA9\"}", "", 0},
    {C::kiro, D::deny, "say \"hi\"\\\n", "", "say \"hi\"\\\n", 2},
};

TEST(DecisionReply, EveryAgentAllowAndDeny) {
  // Sets, because agents such as codex have several deny rows and may count only once.
  std::set<CommandAgent> allowed, denied;
  for (const auto& row : decision_rows) {
    SCOPED_TRACE(std::string(agent_id(row.agent)) + " " +
                 std::to_string(static_cast<int>(row.decision)));
    expect_reply(decision_reply(row.agent, row.decision, reason_of(row.reason)), row.out,
                 row.err, row.exit_code);
    (is_allow(row.decision) ? allowed : denied).insert(row.agent);
  }
  // An agent added to the enumeration and to command_agent_count needs an allow and a deny row, or
  // one of these totals falls short.
  EXPECT_EQ(allowed.size(), std::size_t{command_agent_count});
  EXPECT_EQ(denied.size(), std::size_t{command_agent_count});
}

TEST(DecisionReply, OnlyKiloTellsAllowAlwaysFromOnce) {
  // Casting the loop index relies on the enumerators running from 0 without gaps up to the count.
  for (int i = 0; i < command_agent_count; ++i) {
    const auto agent = static_cast<CommandAgent>(i);
    if (agent == C::kilo) continue;
    SCOPED_TRACE(agent_id(agent));
    EXPECT_EQ(decision_reply(agent, D::allow_always, "r"), decision_reply(agent, D::allow_once, "r"));
  }
}

TEST(DecisionReply, OutOfRangeAgentTakesTheOtherRow) {
  // 200 lies past the last agent. It has to get the default-built HookReply, even for a deny, and
  // not the form of some named agent.
  const auto stray = static_cast<CommandAgent>(200);
  EXPECT_EQ(decision_reply(stray, D::deny, std::nullopt), HookReply{});
}

TEST(DecisionReply, OutOfRangeDecisionRefuses) {
  // 7 is no named decision. Treating it as a deny means a stray value cannot approve anything.
  // copilot suits this check because its allow and deny texts differ, whereas pi would pass either
  // way.
  const auto stray = static_cast<Decision>(7);
  EXPECT_FALSE(is_allow(stray));
  EXPECT_EQ(decision_reply(C::copilot, stray, "no"), decision_reply(C::copilot, D::deny, "no"));
}

struct PermissionRow {
  const char* name;
  CommandAgent agent;
  Decision decision;
  const char* reason;
  // The event as JSON text. A value that parses but is not an object, such as null or [1,2], is
  // accepted and counts as having no event name.
  const char* payload;
  const char* out;
  const char* err;
  int exit_code;
};

// Here the allow wording sits inside decision as message, not beside it as
// permissionDecisionReason.
constexpr const char* qwen_pr_allow =
    R"({"hookSpecificOutput":{"decision":{"behavior":"allow","message":"Allowed in Tam Boa."},"hookEventName":"PermissionRequest"}})";

// qwen switches to the PermissionRequest form only when the event says so and otherwise keeps its
// PreToolUse form. Suggestions are copied as they are, array or string, but only for allow_always
// and only from the top-level permission_suggestions key. devin answers a permission request with
// approve, or for a deny with no output and exit 0, so the reason stop is left out; on other
// events its deny goes to stderr with exit 2. The event may also be named under hookName and in
// lower case.
constexpr PermissionRow permission_rows[] = {
    {"qwen always copies suggestions", C::qwen, D::allow_always, nullptr,
     R"({"hook_event_name":"PermissionRequest","permission_suggestions":[{"type":"addRules"}]})",
     R"({"hookSpecificOutput":{"decision":{"behavior":"allow","message":"Allowed in Tam Boa.","updatedPermissions":[{"type":"addRules"}]},"hookEventName":"PermissionRequest"}})",
     "", 0},
    {"qwen always copies any type", C::qwen, D::allow_always, nullptr,
     R"({"hook_event_name":"PermissionRequest","permission_suggestions":"x"})",
     R"({"hookSpecificOutput":{"decision":{"behavior":"allow","message":"Allowed in Tam Boa.","updatedPermissions":"x"},"hookEventName":"PermissionRequest"}})",
     "", 0},
    {"qwen once leaves suggestions out", C::qwen, D::allow_once, "x",
     R"({"hook_event_name":"PermissionRequest","permission_suggestions":[{"type":"addRules"}]})",
     qwen_pr_allow, "", 0},
    {"qwen always without suggestions", C::qwen, D::allow_always, nullptr,
     R"({"hook_event_name":"PermissionRequest"})", qwen_pr_allow, "", 0},
    {"qwen camel-case key is not read", C::qwen, D::allow_always, nullptr,
     R"({"hook_event_name":"PermissionRequest","permissionSuggestions":[1]})", qwen_pr_allow, "",
     0},
    {"qwen nested suggestions are not read", C::qwen, D::allow_always, nullptr,
     R"({"hookEventName":"PermissionRequest","tool_input":{"permission_suggestions":[1]}})",
     qwen_pr_allow, "", 0},
    {"qwen deny", C::qwen, D::deny, "no", R"({"hook_event_name":"PermissionRequest"})",
     R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"no"},"hookEventName":"PermissionRequest"}})",
     "", 0},
    {"qwen pre-tool-use allow", C::qwen, D::allow_always, nullptr,
     R"({"hook_event_name":"PreToolUse","permission_suggestions":[1]})", qwen_allow, "", 0},
    {"qwen pre-tool-use deny", C::qwen, D::deny, nullptr, R"({"hook_event_name":"PreToolUse"})",
     pt_deny, "", 0},
    {"qwen payload not an object", C::qwen, D::allow_always, nullptr, "[1,2]", qwen_allow, "", 0},
    {"devin permission request allow", C::devin, D::allow_once, nullptr,
     R"({"hook_event_name":"PermissionRequest"})", R"({"decision":"approve"})", "", 0},
    {"devin permission request always", C::devin, D::allow_always, nullptr,
     R"({"hookName":"permissionrequest"})", R"({"decision":"approve"})", "", 0},
    {"devin permission request deny", C::devin, D::deny, "stop",
     R"({"hook_event_name":"PermissionRequest"})", "", "", 0},
    {"devin other event deny", C::devin, D::deny, "stop", R"({"hook_event_name":"PreToolUse"})",
     "", "stop", 2},
    {"devin other event allow", C::devin, D::allow_once, nullptr,
     R"({"hook_event_name":"PreToolUse"})", "", "", 0},
    {"devin no event deny", C::devin, D::deny, nullptr, "null", "", "Denied in Tam Boa.", 2},
    {"codex uses its decision reply", C::codex, D::deny, nullptr,
     R"({"hook_event_name":"PermissionRequest"})", pr_deny, "", 0},
    {"kilo uses its decision reply", C::kilo, D::allow_always, nullptr,
     R"({"hook_event_name":"PermissionRequest"})", R"({"reply":"always"})", "", 0},
};

TEST(PermissionReply, DevinAndQwenForms) {
  for (const auto& row : permission_rows) {
    SCOPED_TRACE(row.name);
    const auto payload = json_text::parse(row.payload);
    // Fatal, since the next call dereferences the payload. The text null still passes: it parses
    // to a JSON null, which is a value.
    ASSERT_TRUE(payload);
    expect_reply(permission_reply(row.agent, row.decision, reason_of(row.reason), *payload),
                 row.out, row.err, row.exit_code);
  }
}

// answered false: the builder leaves the event to permission_reply.
struct ElicitationRow {
  const char* name;
  CommandAgent agent;
  Decision decision;
  // The text meant for the form, not a reason for the decision; a null pointer means none was
  // given.
  const char* answer;
  const char* payload;
  bool answered;
  // Expected stdout when answered is true. An empty string there means the event was handled with
  // nothing to say; for rows with answered false it is not compared.
  const char* out;
};

// The single property matters: one answer can fill one field, and the schema with two properties
// below gives empty output.
constexpr const char* one_property =
    R"({"hook_event_name":"Elicitation","requested_schema":{"properties":{"name":{"type":"string"}}}})";
constexpr const char* accept_name =
    R"({"hookSpecificOutput":{"action":"accept","content":{"name":"yes"},"hookEventName":"Elicitation"}})";

// A deny declines even when an answer is present. The rows that accept have one property in the
// schema and an answer that holds more than blanks; two properties, no schema or a blank answer
// give empty output. requestedSchema is read only when requested_schema is missing or null, so an
// empty array there blocks it. PermissionDenied needs no answer: an allow adds retry and a deny
// leaves it out.
constexpr ElicitationRow elicitation_rows[] = {
    {"not claude", C::codex, D::allow_once, "yes", one_property, false, ""},
    {"deny declines", C::claude, D::deny, "yes", one_property, true,
     R"({"hookSpecificOutput":{"action":"decline","hookEventName":"Elicitation"}})"},
    {"answer trimmed into the one property", C::claude, D::allow_once, " yes\n", one_property, true,
     accept_name},
    {"allow always accepts too", C::claude, D::allow_always, "yes", one_property, true,
     accept_name},
    {"camel-case schema when the other is absent", C::claude, D::allow_once, "yes",
     R"({"hookEventName":"Elicitation","requestedSchema":{"properties":{"name":{}}}})", true,
     accept_name},
    {"a null snake-case schema counts as absent, as on the card", C::claude, D::allow_once, "yes",
     R"({"hookEventName":"Elicitation","requested_schema":null,"requestedSchema":{"properties":{"name":{}}}})",
     true, accept_name},
    {"snake-case schema present but not an object", C::claude, D::allow_once, "yes",
     R"({"hookEventName":"Elicitation","requested_schema":[],"requestedSchema":{"properties":{"name":{}}}})",
     true, ""},
    {"two properties", C::claude, D::allow_once, "yes",
     R"({"hook_event_name":"Elicitation","requested_schema":{"properties":{"a":{},"b":{}}}})", true,
     ""},
    {"properties not an object", C::claude, D::allow_once, "yes",
     R"({"hook_event_name":"Elicitation","requested_schema":{"properties":["a"]}})", true, ""},
    {"no schema", C::claude, D::allow_once, "yes", R"({"hook_event_name":"Elicitation"})", true,
     ""},
    {"no answer", C::claude, D::allow_once, nullptr, one_property, true, ""},
    {"blank answer", C::claude, D::allow_once, " \t ", one_property, true, ""},
    {"permission denied allow retries", C::claude, D::allow_once, nullptr,
     R"({"hook_event_name":"PermissionDenied"})", true,
     R"({"hookSpecificOutput":{"hookEventName":"PermissionDenied","retry":true}})"},
    {"permission denied deny", C::claude, D::deny, nullptr,
     R"({"hook_event_name":"PermissionDenied"})", true,
     R"({"hookSpecificOutput":{"hookEventName":"PermissionDenied"}})"},
    {"other event", C::claude, D::allow_once, "yes", R"({"hook_event_name":"PreToolUse"})", false,
     ""},
};

TEST(ElicitationReply, ClaudeElicitationAndPermissionDenied) {
  for (const auto& row : elicitation_rows) {
    SCOPED_TRACE(row.name);
    const auto payload = json_text::parse(row.payload);
    ASSERT_TRUE(payload);
    const auto reply = elicitation_reply(row.agent, *payload, row.decision, reason_of(row.answer));
    ASSERT_EQ(reply.has_value(), row.answered);
    // These replies have no stderr form: a decline also exits with 0.
    if (reply) expect_reply(*reply, row.out, "", 0);
  }
}

}  // namespace
}  // namespace tamboa::command
