/*
 * Runs a table of hook payloads through desktop_unreachable_reply and pass_through_reply and
 * compares stdout, stderr and exit code with literal values. Both functions receive the agent and
 * the parsed payload, so rows for one agent can differ by event name alone. The single test also
 * gathers the agents it meets and compares their number with command_agent_count, which ties the
 * table to the enum.
 */
#include "adapters/command/fallback_reply.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tamboa::command {
namespace {

using C = CommandAgent;

// Expected on stderr with exit code 2 in the kiro and kimi rows. The grok row spells the same
// sentence inside its JSON literal, so a change of wording has to be made in both places.
constexpr const char* unreachable =
    "Tam Boa is not answering. This command was not run. Open Tam Boa and try again.";

struct Out {
  const char* out;
  const char* err;
  int exit_code;
};
// No output and exit code 0. This is a different expectation from printing "{}", which some
// agents' rows require instead.
constexpr Out empty{"", "", 0};

// One payload per row; `unreachable_reply` is what a waiting event gets when
// the desktop does not answer, `pass_through` what a non-waiting one gets.
struct FallbackRow {
  CommandAgent agent;
  const char* payload;
  Out unreachable_reply;
  Out pass_through;
};

constexpr const char* pre_tool_use = R"({"hook_event_name":"PreToolUse"})";
constexpr const char* stop = R"({"hook_event_name":"Stop"})";

// The event decides as well as the agent: cursor is allowed on subagentStart in both cases, but on
// beforeShellExecution it gets "ask" when unreachable and "{}" on pass through.
constexpr FallbackRow fallback_rows[] = {
    {C::codex, pre_tool_use, empty, {"{}", "", 0}},
    {C::gemini, R"({"hook_event_name":"BeforeTool"})", empty, {"{}", "", 0}},
    {C::gemini, pre_tool_use, empty, empty},
    {C::grok, pre_tool_use,
     {R"({"decision":"deny","reason":"Tam Boa is not answering. This command was not run. Open Tam Boa and try again."})",
      "", 0},
     empty},
    {C::copilot, pre_tool_use, {"{}", "", 0}, empty},
    {C::cursor, R"({"hook_event_name":"subagentStart"})", {R"({"permission":"allow"})", "", 0},
     {R"({"permission":"allow"})", "", 0}},
    {C::cursor, R"({"hook_event_name":"beforeShellExecution"})", {R"({"permission":"ask"})", "", 0},
     {"{}", "", 0}},
    {C::windsurf, pre_tool_use, empty, empty},
    {C::antigravity, R"({"agent_action_name":"Stop"})", {R"({"decision":"allow"})", "", 0},
     {R"({"decision":"stop"})", "", 0}},
    {C::antigravity, pre_tool_use, {R"({"decision":"allow"})", "", 0},
     {R"({"decision":"allow"})", "", 0}},
    {C::antigravity, R"({"hook_event_name":"PostToolUse"})", {R"({"decision":"allow"})", "", 0},
     empty},
    {C::cline, pre_tool_use, {R"({"cancel":false})", "", 0}, {R"({"cancel":false})", "", 0}},
    {C::cline, stop, {R"({"cancel":false})", "", 0}, empty},
    {C::vscode, pre_tool_use, {"{}", "", 0}, empty},
    {C::claude, pre_tool_use, empty, empty},
    {C::opencode, pre_tool_use, empty, empty},
    {C::kilo, pre_tool_use, empty, empty},
    {C::augment, pre_tool_use, empty, empty},
    {C::amp, pre_tool_use, empty, empty},
    {C::factory, pre_tool_use, empty, empty},
    {C::kiro, pre_tool_use, {"", unreachable, 2}, empty},
    {C::trae, pre_tool_use, empty, empty},
    {C::qwen, pre_tool_use, empty, empty},
    {C::junie, pre_tool_use, empty, empty},
    {C::goose, pre_tool_use, empty, empty},
    {C::crush, pre_tool_use, empty, empty},
    {C::kimi, stop, {"", unreachable, 2}, empty},
    {C::devin, pre_tool_use, empty, empty},
    {C::qoder, pre_tool_use, empty, empty},
    {C::codebuddy, pre_tool_use, empty, empty},
    {C::mistral, pre_tool_use, empty, empty},
    {C::pi, pre_tool_use, empty, empty},
    {C::hermes, pre_tool_use, empty, empty},
    {C::custom, pre_tool_use, empty, empty},
    {C::other, pre_tool_use, empty, empty},
    // A nested event name counts; a payload without one takes the other-event row.
    {C::cursor, R"({"tool_input":{"hookEventName":"SubagentStart"}})",
     {R"({"permission":"allow"})", "", 0}, {R"({"permission":"allow"})", "", 0}},
    {C::cursor, R"("subagentstart")", {R"({"permission":"ask"})", "", 0}, {"{}", "", 0}},
    {C::antigravity, "[]", {R"({"decision":"allow"})", "", 0}, empty},
    // Event names are compared whole.
    {C::gemini, R"({"hook_event_name":"BeforeToolSelection"})", empty, empty},
};

void expect_reply(const HookReply& reply, const Out& want) {
  EXPECT_EQ(reply.stdout_text, want.out);
  EXPECT_EQ(reply.stderr_text, want.err);
  EXPECT_EQ(reply.exit_code, want.exit_code);
}

TEST(FallbackReply, UnreachableAndPassThroughForEveryAgent) {
  std::set<CommandAgent> seen;
  for (const auto& row : fallback_rows) {
    // Agent and payload together identify the row in a failure message, since several agents
    // appear more than once.
    SCOPED_TRACE(std::string(agent_id(row.agent)) + " " + row.payload);
    const auto payload = json_text::parse(row.payload);
    // Stops the test before the dereferences below if a row's payload is not valid JSON.
    ASSERT_TRUE(payload);
    {
      SCOPED_TRACE("desktop unreachable");
      expect_reply(desktop_unreachable_reply(row.agent, *payload), row.unreachable_reply);
    }
    {
      SCOPED_TRACE("pass through");
      expect_reply(pass_through_reply(row.agent, *payload), row.pass_through);
    }
    seen.insert(row.agent);
  }
  // The set counts a repeated agent once, so extra rows do no harm, while an agent added to the
  // count without a row here makes this fail.
  EXPECT_EQ(seen.size(), std::size_t{command_agent_count});
}

}  // namespace
}  // namespace tamboa::command
