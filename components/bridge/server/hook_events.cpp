/*
 * Sorts hook events by fixed word tables. Each agent key has a row naming the events it is known
 * to send, and event_class combines that lookup with the permission check to give permission,
 * known or unknown. A separate list, shared by all agents, names the events that end a turn. The
 * tables are constant, so the functions need no lock and no order of calls.
 */
#include "bridge/server/hook_events.hpp"

#include <nlohmann/json.hpp>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/waits_for_decision.hpp"
#include "platform/text.hpp"

namespace tamboa::server {
namespace {

using std::string_view_literals::operator""sv;

// Words here and in the lists below are matched exactly, so a new one must be written in the form
// live::event_name returns. Their order has no effect on the result, since the search is linear.
constexpr std::string_view claude_events[] = {
    "elicitation"sv,  "notification"sv, "postcompact"sv,    "posttooluse"sv,  "posttoolusefailure"sv, "precompact"sv,
    "pretooluse"sv,   "sessionend"sv,   "sessionstart"sv,   "stop"sv,         "stopfailure"sv,        "subagentstart"sv,
    "subagentstop"sv, "taskcompleted"sv, "taskcreated"sv,   "userpromptsubmit"sv};
constexpr std::string_view codex_events[] = {
    "interrupt"sv,    "postcompact"sv,   "posttooluse"sv, "precompact"sv,   "pretooluse"sv,      "sessionend"sv,
    "sessionstart"sv, "stop"sv,          "subagentstart"sv, "subagentstop"sv, "userpromptsubmit"sv};
constexpr std::string_view grok_events[] = {
    "notification"sv, "permissiondenied"sv, "postcompact"sv,   "posttooluse"sv,  "posttoolusefailure"sv,
    "precompact"sv,   "pretooluse"sv,       "sessionend"sv,    "sessionstart"sv, "stop"sv,
    "stopfailure"sv,  "subagentstart"sv,    "subagentstop"sv,  "userpromptsubmit"sv};
constexpr std::string_view copilot_events[] = {
    "agentstop"sv,  "erroroccurred"sv, "notification"sv, "posttooluse"sv,   "posttoolusefailure"sv, "precompact"sv,
    "pretooluse"sv, "sessionend"sv,    "sessionstart"sv, "subagentstart"sv, "subagentstop"sv,       "userpromptsubmitted"sv};
constexpr std::string_view cursor_events[] = {
    "afteragentresponse"sv, "afterfileedit"sv, "aftermcpexecution"sv,  "aftershellexecution"sv, "beforesubmitprompt"sv,
    "posttooluse"sv,        "posttoolusefailure"sv, "precompact"sv,   "pretooluse"sv,          "sessionend"sv,
    "sessionstart"sv,       "stop"sv,          "subagentstart"sv,      "subagentstop"sv};
constexpr std::string_view gemini_events[] = {"afteragent"sv, "aftertool"sv,    "beforeagent"sv,  "beforetool"sv,
                                              "notification"sv, "precompress"sv, "sessionend"sv, "sessionstart"sv};
constexpr std::string_view windsurf_events[] = {
    "post_cascade_response"sv, "post_mcp_tool_use"sv, "post_read_code"sv,   "post_run_command"sv, "post_write_code"sv,
    "pre_mcp_tool_use"sv,      "pre_read_code"sv,     "pre_run_command"sv,  "pre_user_prompt"sv,  "pre_write_code"sv};
constexpr std::string_view antigravity_events[] = {"postinvocation"sv, "posttooluse"sv,  "preinvocation"sv,
                                                   "pretooluse"sv,     "sessionstart"sv, "stop"sv};
constexpr std::string_view cline_events[] = {"afterrun"sv,   "aftertool"sv,    "beforerun"sv,     "posttooluse"sv,
                                             "pretooluse"sv, "taskcancel"sv,   "taskcomplete"sv,  "taskresume"sv,
                                             "taskstart"sv,  "userpromptsubmit"sv};
// Two rows below share this list, "opencode" and "kilo", so a word added here becomes known for
// both.
constexpr std::string_view opencode_events[] = {
    "chat.message"sv,   "experimental.session.compacting"sv, "session.compacted"sv,   "session.created"sv,
    "session.idle"sv,   "session.status"sv,                  "tool.execute.after"sv, "tool.execute.before"sv};
// Shared as well, by the rows "amp" and "pi".
constexpr std::string_view amp_events[] = {"posttooluse"sv, "pretooluse"sv, "sessionend"sv,
                                           "stop"sv,        "tool.call"sv,  "userpromptsubmit"sv};
constexpr std::string_view mistral_events[] = {"post_agent"sv, "post_tool"sv, "pre_tool"sv};
constexpr std::string_view hermes_events[] = {"on_session_end"sv,         "on_session_finalize"sv, "post_approval_response"sv,
                                              "post_tool_call"sv,         "pre_approval_request"sv, "pre_llm_call"sv,
                                              "pre_tool_call"sv};

// Keys must be the canonical ones, as event_class looks them up through live::canonical_agent_key.
// The first row with a matching key decides, so a second row for the same agent would not be
// reached by the lookup.
constexpr KnownEventsRow rows[] = {
    {"claude", claude_events},         {"codex", codex_events},     {"grok", grok_events},
    {"copilot", copilot_events},       {"cursor", cursor_events},   {"gemini", gemini_events},
    {"windsurf", windsurf_events},     {"antigravity", antigravity_events}, {"cline", cline_events},
    {"opencode", opencode_events},     {"kilo", opencode_events},   {"amp", amp_events},
    {"pi", amp_events},                {"mistral", mistral_events}, {"hermes", hermes_events},
};

// Matched without regard to the agent, though the words come from different ones: "agentstop" is
// in Copilot's list, "afterrun" in Cline's. A word added here makes the command route release the
// waiting cards of that session. "subagentstop" is absent, so the end of a subagent leaves them
// waiting.
constexpr std::string_view turn_end_events[] = {"stop"sv,         "afterrun"sv,           "agentstop"sv,
                                                "interrupt"sv,    "sessionend"sv,         "taskcomplete"sv,
                                                "afteragentresponse"sv, "post_cascade_response"sv};

bool listed(std::span<const std::string_view> words, std::string_view word) {
  for (const auto w : words) {
    if (w == word) return true;
  }
  return false;
}

}  // namespace

// The span points at a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const KnownEventsRow> known_event_rows() { return rows; }

// A word counts only for its own agent: "notification" is in Claude's list, but with the key
// "codex" the search stops at the Codex row and gives false. A key without a row gives false too.
bool is_known_event(std::string_view agent_key, std::string_view event_word) {
  if (agent_key.empty()) return false;
  for (const auto& row : rows) {
    if (row.agent_key == agent_key) return listed(row.events, event_word);
  }
  return false;
}

bool is_turn_end(std::string_view event_word) { return listed(turn_end_events, event_word); }

// Unlike is_turn_end, this lowers the text first, so it takes "SessionEnd" as sent. Separators are
// not removed: "session_end" does not match.
bool is_session_end(std::string_view text) { return text::ascii_lower(text) == "sessionend"; }

// The permission check comes first, so a request for permission gets that class even when its word
// is also in the agent's list. For hooks that do not wait, the command route reports lifecycle on
// known and ignored_unknown on anything else, so a word left out of the tables changes the
// reported outcome.
EventClass event_class(std::string_view agent_id, const json_text::Json& payload) {
  if (live::is_permission_request(agent_id, payload)) return EventClass::permission;
  return is_known_event(live::canonical_agent_key(agent_id), live::event_name(payload)) ? EventClass::known
                                                                                       : EventClass::unknown;
}

}  // namespace tamboa::server
