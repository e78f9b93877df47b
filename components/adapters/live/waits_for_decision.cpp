/*
 * Decides whether a hook event has to wait for the user's answer. is_permission_request looks up
 * the agent's canonical key and event name in permission_rows and tests the condition of the row
 * it finds. waits_for_decision wraps it: it first rules out custom agents and one Claude event,
 * then asks the table, and last lets the VS Code ids through by their own names.
 */
#include "adapters/live/waits_for_decision.hpp"

#include "adapters/agent_vocabulary.hpp"
#include "adapters/live/elicitation.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/prompt_tools.hpp"
#include "adapters/live/tool_names.hpp"

namespace tamboa::live {
namespace {

// What must hold, beyond a matching agent and event, for a row to count as a permission request;
// holds() evaluates it.
enum class Condition : std::uint8_t {
  always,
  prompt_tool,      // AskUserQuestion or ExitPlanMode
  elicitation,      // an answerable elicitation
  question_or_gated,
  gated,
  action_named,     // `action` is a non-blank string
  permission_named, // `permission` is a non-blank string
};

struct PermissionRow {
  std::string_view key;
  std::string_view event;  // empty: the agent sends no event name
  Condition condition;
};

// Each pair of key and event may stand here once, because the first match settles the answer and a
// second row would never be read.
constexpr PermissionRow permission_rows[] = {
    {"codex", "permissionrequest", Condition::always},
    {"claude", "permissionrequest", Condition::always},
    {"claude", "permissiondenied", Condition::always},
    {"claude", "pretooluse", Condition::prompt_tool},
    {"claude", "elicitation", Condition::elicitation},
    {"cursor", "beforeshellexecution", Condition::always},
    {"cursor", "beforemcpexecution", Condition::always},
    {"copilot", "permissionrequest", Condition::always},
    {"grok", "pretooluse", Condition::question_or_gated},
    {"qwen", "permissionrequest", Condition::gated},
    {"antigravity", "pretooluse", Condition::gated},
    {"cline", "pretooluse", Condition::gated},
    {"factory", "pretooluse", Condition::gated},
    {"qoder", "pretooluse", Condition::gated},
    {"codebuddy", "pretooluse", Condition::gated},
    {"devin", "pretooluse", Condition::gated},
    {"kiro", "pretooluse", Condition::gated},
    {"opencode", "", Condition::action_named},
    {"kilo", "", Condition::permission_named},
};

constexpr std::string_view vscode_ids[] = {"vscode", "vscode-copilot", "copilot-vscode"};

bool names_something(const json_text::Json& payload, std::string_view key) {
  return first_field(payload, {key}).has_value();
}

bool holds(Condition condition, std::string_view key, const json_text::Json& payload) {
  switch (condition) {
    case Condition::always: return true;
    case Condition::prompt_tool: return is_prompt_tool(tool_name(payload));
    case Condition::elicitation: return elicitation_answerable(payload);
    case Condition::question_or_gated:
      // The question tool is not in the gated tables, so it needs its own test. The agent key is
      // passed on to bring in the tools gated for that agent alone.
      return is_tool(tool_key(payload), PromptTool::ask_user_question) || is_gated_tool(key, payload);
    case Condition::gated: return is_gated_tool(key, payload);
    case Condition::action_named: return names_something(payload, "action");
    case Condition::permission_named: return names_something(payload, "permission");
  }
  return false;
}

}  // namespace

bool is_permission_request(std::string_view agent_id, const json_text::Json& payload) {
  const std::string_view key = canonical_agent_key(agent_id);
  if (key.empty()) return false;
  const std::string event = event_name(payload);
  for (const PermissionRow& row : permission_rows) {
    // A failed condition ends the search as well: a "claude" "pretooluse" event for a tool that is
    // no prompt tool returns false here.
    if (row.key == key && row.event == event) return holds(row.condition, key, payload);
  }
  return false;
}

bool waits_for_decision(std::string_view agent_id, const json_text::Json& payload) {
  const std::string_view key = canonical_agent_key(agent_id);
  if (key == "custom") return false;
  // AskUserQuestion is answered through its own event, so this one never waits.
  if (key == "claude" && event_name(payload) == "permissionrequest" &&
      is_tool(tool_key(payload), PromptTool::ask_user_question)) {
    return false;
  }
  // The Claude exception has to stay above this call, because the table's "permissionrequest" row
  // for "claude" always holds and would return true.
  if (is_permission_request(agent_id, payload)) return true;
  if (event_name(payload) != "pretooluse") return false;
  // These ids have no canonical key, so the table cannot find them; the normalised id is compared
  // instead, and any tool qualifies.
  const std::string id = normalise_id(agent_id);
  for (const std::string_view vscode : vscode_ids) {
    if (id == vscode) return true;
  }
  return false;
}

}  // namespace tamboa::live
