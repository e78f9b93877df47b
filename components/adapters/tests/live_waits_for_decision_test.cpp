/*
 * Checks which agent hook payloads are permission requests, which of them make the hook wait for a
 * decision, and which elicitation requests can be answered. The matrix feeds the same agent and
 * payload to both predicates, since their answers can differ. The elicitation tests cover the
 * request as a whole and then the schema rules by themselves. The two areas meet in the claude
 * rows, where an Elicitation event with mode "form" waits and one with mode "url" does not.
 */
#include "adapters/live/elicitation.hpp"
#include "tests/support/json_fixture.hpp"
#include "adapters/live/waits_for_decision.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tamboa::live {
namespace {

using json_text::Json;

using test_json::payload;

// One case of the matrix, with a separate expected answer for each predicate so that a row can say
// yes to one and no to the other.
struct DecisionRow {
  // Passed on exactly as written, including stray blanks and capitals: "Codex-IDE " and "
  // VSCode-Copilot" must still be recognised. A similar prefix is not enough, as claude-vscode
  // gets no for a PermissionRequest that claude would accept.
  const char* agent;
  // JSON text. The event name may stand under hook_event_name, hookEventName or hookName, and the
  // tool under tool_name or toolName, as the agents spell them differently.
  const char* payload;
  // Does not imply waiting: for claude, a PermissionRequest about AskUserQuestion is a permission
  // request without a wait, while the PreToolUse event for the same tool has both.
  bool permission;
  // Can be true without a permission request: the vscode rows wait on PreToolUse for a plain
  // read_file and even with no tool named.
  bool waits;
};

// Agent and event matrix: is it a permission request, and does the hook wait.
constexpr DecisionRow decision_rows[] = {
    // codex and its app surfaces
    {"codex", R"({"hook_event_name":"PermissionRequest"})", true, true},
    {"codex-app", R"({"hook_event_name":"PermissionRequest"})", true, true},
    {"Codex-IDE ", R"({"hookEventName":"permissionrequest"})", true, true},
    {"codex", R"({"hook_event_name":"PreToolUse","tool_name":"Bash"})", false, false},
    // claude
    {"claude", R"({"hook_event_name":"PermissionRequest","tool_name":"Bash"})", true, true},
    {"claude-code", R"({"hook_event_name":"PermissionDenied"})", true, true},
    {"claude", R"({"hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion"})", true, false},
    {"claude-desktop", R"({"hook_event_name":"PermissionRequest","toolName":"ask_user_question"})", true, false},
    {"claude", R"({"hook_event_name":"PermissionRequest","tool_name":"ExitPlanMode"})", true, true},
    {"claude", R"({"hook_event_name":"PreToolUse","tool_name":"ExitPlanMode"})", true, true},
    {"claude-ide", R"({"hook_event_name":"PreToolUse","tool_name":"AskUserQuestion"})", true, true},
    {"claude", R"({"hook_event_name":"PreToolUse","tool_name":"Bash"})", false, false},
    {"claude", R"({"hook_event_name":"Elicitation","mode":"form"})", true, true},
    {"claude", R"({"hook_event_name":"Elicitation","mode":"url"})", false, false},
    {"claude", R"({"hook_event_name":"Stop"})", false, false},
    {"claude-vscode", R"({"hook_event_name":"PermissionRequest"})", false, false},
    {"claude-jetbrains", R"({"hook_event_name":"PreToolUse"})", false, false},
    // cursor
    {"cursor", R"({"hook_event_name":"beforeShellExecution"})", true, true},
    {"cursor-agent", R"({"hook_event_name":"beforeMCPExecution"})", true, true},
    {"cursor", R"({"hook_event_name":"beforeReadFile"})", false, false},
    {"cursor", R"({"hook_event_name":"PermissionRequest"})", false, false},
    // copilot
    {"copilot-cli", R"({"hook_event_name":"permissionRequest"})", true, true},
    {"copilot", R"({"hook_event_name":"preToolUse","toolName":"bash"})", false, false},
    // grok
    {"grok", R"({"hook_event_name":"PreToolUse","tool_name":"Read"})", false, false},
    {"grok", R"({"hook_event_name":"PreToolUse","tool_name":"mcp__server__tool"})", true, true},
    {"grok-build", R"({"hook_event_name":"PreToolUse","tool_name":"Ask-User_Question"})", true, true},
    {"grok", R"({"hook_event_name":"PreToolUse","tool_name":"run_terminal_cmd"})", true, true},
    {"grok", R"({"hook_event_name":"PermissionRequest","tool_name":"bash"})", false, false},
    // qwen
    {"qwen", R"({"hook_event_name":"PermissionRequest","tool_name":"run_shell_command"})", true, true},
    {"qwen-code", R"({"hook_event_name":"PermissionRequest","tool_name":"read_file"})", false, false},
    {"qwen", R"({"hook_event_name":"PreToolUse","tool_name":"run_shell_command"})", false, false},
    // the agents gated on PreToolUse
    {"antigravity", R"({"hook_event_name":"PreToolUse","tool_name":"run_command"})", true, true},
    {"cline", R"({"hook_event_name":"PreToolUse","tool_name":"write_to_file"})", true, true},
    {"droid", R"({"hook_event_name":"PreToolUse","tool_name":"Edit"})", true, true},
    {"qoder", R"({"hook_event_name":"PreToolUse","tool_name":"Bash"})", true, true},
    {"buddy", R"({"hook_event_name":"PreToolUse","tool_name":"delete_file"})", true, true},
    {"devin-cli", R"({"hook_event_name":"PreToolUse","tool_name":"exec"})", true, true},
    {"kiro", R"({"hook_event_name":"PreToolUse","tool_name":"shell"})", true, true},
    {"kiro", R"({"hook_event_name":"PreToolUse","tool_name":"Tool"})", false, false},
    {"cline", R"({"hook_event_name":"PreToolUse","tool_name":"read_file"})", false, false},
    // as Cline's command-line plugin asks about its shell tool
    {"cline", R"({"hookName":"PreToolUse","toolName":"run_commands","input":{"commands":["ls"]}})", true, true},
    {"factory", R"({"hook_event_name":"PermissionRequest","tool_name":"Edit"})", false, false},
    // Factory Droid runs commands with Execute, makes files with Create
    {"factory", R"({"hook_event_name":"PreToolUse","tool_name":"Execute","tool_input":{"command":"ls"}})", true, true},
    {"droid", R"({"hook_event_name":"PreToolUse","tool_name":"Create"})", true, true},
    {"factory", R"({"hook_event_name":"PreToolUse","tool_name":"ApplyPatch"})", true, true},
    {"factory", R"({"hook_event_name":"PreToolUse","tool_name":"Read"})", false, false},
    {"cline", R"({"hook_event_name":"PreToolUse","tool_name":"Execute"})", false, false},
    {"grok", R"({"hook_event_name":"PreToolUse","tool_name":"Create"})", false, false},
    // opencode and kilo send no event name
    {"opencode", R"({"action":"bash"})", true, true},
    {"opencode", R"({"action":"  "})", false, false},
    {"opencode", R"({"action":"bash","hook_event_name":"x"})", false, false},
    {"kilo", R"({"permission":"edit"})", true, true},
    {"kilocode", R"({"permission":"edit","hookEventName":"PreToolUse"})", false, false},
    {"kilo", R"({"permission":1})", false, false},
    // VS Code Copilot: every tool call waits
    {"vscode", R"({"hook_event_name":"PreToolUse","tool_name":"read_file"})", false, true},
    {" VSCode-Copilot", R"({"hookEventName":"preToolUse"})", false, true},
    {"copilot-vscode", R"({"hook_event_name":"PreToolUse","tool_name":"Tool"})", false, true},
    {"vscode", R"({"hook_event_name":"PermissionRequest"})", false, false},
    // agents that never wait
    {"custom", R"({"hook_event_name":"PermissionRequest"})", false, false},
    {"gemini", R"({"hook_event_name":"BeforeTool","tool_name":"run_shell_command"})", false, false},
    {"windsurf", R"({"agent_action_name":"pre_run_command"})", false, false},
    {"amp", R"({"hook_event_name":"PreToolUse","tool_name":"Bash"})", false, false},
    {"augment", R"({"hook_event_name":"PreToolUse","tool_name":"Bash"})", false, false},
    {"", R"({"hook_event_name":"PermissionRequest"})", false, false},
};

// Which event counts depends on the agent. Codex, claude, copilot-cli and qwen react to
// PermissionRequest, while grok, cline, droid and kiro are gated on PreToolUse, and there the tool
// name decides. Tool names are judged per agent too: Execute waits for factory but not for cline,
// and Create waits for droid but not for grok. A change to a shared tool list can therefore flip
// rows of another agent.
TEST(LiveWaitsForDecision, AgentEventMatrix) {
  for (const DecisionRow& row : decision_rows) {
    // Parsed once so both predicates see the same object. For opencode and kilo the lack of an
    // event name is itself the signal: {"action":"bash"} waits, but adding any hook_event_name
    // turns it off, and a blank action or a numeric permission does not count.
    const Json p = payload(row.payload);
    // The agent and payload are added to the message because the loop has no trace scope, and a
    // failure would otherwise not show which row it came from.
    EXPECT_EQ(is_permission_request(row.agent, p), row.permission) << row.agent << " " << row.payload;
    EXPECT_EQ(waits_for_decision(row.agent, p), row.waits) << row.agent << " " << row.payload;
  }
}

// Mode and schema work together. Without a schema, mode "form" is enough, in any case and with
// blanks around it, while an empty payload is refused. With a schema, a missing mode is accepted,
// but "url" refuses even a plain string schema. requested_schema is read before requestedSchema:
// null there counts as absent and lets the second be used, whereas an unanswerable array schema
// settles the result as false.
TEST(LiveElicitation, ModeAndSchema) {
  const struct {
    const char* payload;
    bool answerable;
  } rows[] = {
      {R"({"mode":"form"})", true},
      {R"({"mode":" FORM "})", true},
      {R"({})", false},
      {R"({"mode":"url","requested_schema":{"type":"string"}})", false},
      {R"({"mode":"form","requested_schema":{"type":"array"}})", false},  // the schema decides
      {R"({"requested_schema":{"type":"boolean"}})", true},
      {R"({"requestedSchema":{"enum":["a","b"]}})", true},
      {R"({"requested_schema":{"type":"array"},"requestedSchema":{"type":"string"}})", false},
      {R"({"requested_schema":null,"requestedSchema":{"type":"number"}})", true},
      {R"({"requested_schema":"string"})", false},
  };
  // The first payload is the macro argument under test; the second is printed on failure to
  // identify the row.
  for (const auto& row : rows) EXPECT_EQ(elicitation_answerable(payload(row.payload)), row.answerable) << row.payload;
}

// Answerable means a boolean, integer, number or string type in exact lower case, an enum given as
// an array, or an object made of such fields. An empty enum array still passes, but an object
// without properties does not, and one unanswerable property refuses the whole object. Objects may
// nest: "o" holds an object whose "x" is an integer, so the check descends twice and answers true.
// Properties without "type":"object" are not enough.
TEST(LiveElicitation, SchemaAnswerable) {
  const struct {
    const char* schema;
    bool answerable;
  } rows[] = {
      {R"({"type":"boolean"})", true},
      {R"({"type":"integer"})", true},
      {R"({"type":"string"})", true},
      {R"({"type":"number"})", true},
      {R"({"type":"String"})", false},
      {R"({"type":"null"})", false},
      {R"({"enum":[]})", true},
      {R"({"enum":"a"})", false},
      {R"({"type":["string"]})", false},
      {R"({"type":"object","properties":{"a":{"type":"string"},"b":{"enum":[1]}}})", true},
      {R"({"type":"object","properties":{"a":{"type":"string"},"b":{"type":"array"}}})", false},
      {R"({"type":"object","properties":{}})", false},
      {R"({"type":"object"})", false},
      {R"({"type":"object","properties":{"o":{"type":"object","properties":{"x":{"type":"integer"}}}}})", true},
      {R"({"properties":{"a":{"type":"string"}}})", false},
      {R"([{"type":"string"}])", false},
      {R"("string")", false},
  };
  // The payload helper parses the schema text here, including the last two rows, whose top level
  // is an array and a bare string. Both must be refused without an error, since a schema has to be
  // an object.
  for (const auto& row : rows) EXPECT_EQ(schema_answerable(payload(row.schema)), row.answerable) << row.schema;
}

}  // namespace
}  // namespace tamboa::live
