/*
 * Checks how hook payloads from many agents turn into live updates. Most of the work is a table:
 * fixture loads a JSON payload, event_status maps it for the named agent, and describe folds the
 * resulting variant into a short string that is compared with the row. Smaller tests look at what
 * that string leaves out, such as cue texts, background items and the prompt. The rest call
 * waiting_card_event and the tool-activity helpers directly, or feed mistyped payloads to show
 * that nothing throws.
 */
#include "adapters/live/event_status.hpp"
#include "adapters/live/tool_activity.hpp"

#include "platform/json_text.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tamboa::live {
namespace {

using json_text::Json;

// Returns the parsed payload stored under events/ in the test data, where name is the file name
// without .json. A file that cannot be opened or parsed records a failure under its name and
// yields a null value, so the calling test goes on with a payload that is not an object.
Json fixture(const std::string& name) {
  std::ifstream in(std::string(TAMBOA_TEST_DATA) + "/events/" + name + ".json");
  std::stringstream text;
  // The text is pulled straight from the stream buffer, which leaves the state of in alone. The
  // check of in below therefore tells whether the file was opened, and the parse result tells
  // whether its content was usable.
  text << in.rdbuf();
  auto parsed = json_text::parse(text.str());
  // EXPECT is needed here because the ASSERT macros return without a value and so do not compile
  // in a function that returns Json.
  EXPECT_TRUE(in && parsed) << name;
  return parsed.value_or(Json());
}

// "nothing", "end <id>", or the state word followed by the flags, deltas,
// cue kind and background the event carries.
std::string describe(const LiveUpdate& update) {
  // The alternatives of the variant exclude one another, so the order of these checks does not
  // matter. An alternative added to LiveUpdate needs its own branch before the std::get below,
  // which throws std::bad_variant_access for anything but a LiveEvent.
  if (std::holds_alternative<update::Nothing>(update)) return "nothing";
  if (const auto* end = std::get_if<update::End>(&update)) return "end " + end->id;
  // No row of the table expects this word, so an event mapped to Answered fails its row.
  if (std::holds_alternative<update::Answered>(update)) return "answered";
  const auto& e = std::get<LiveEvent>(update);
  // The parts are appended in a fixed order: state, flags, deltas, cue, background. A row must
  // list them in that same order, as in "writing keep files+1", because the whole string is
  // compared at once. A flag or delta that a row leaves out is thereby checked to be off or zero.
  std::string out(state_word(e.state));
  const auto flag = [&](bool on, const char* name) {
    if (on) out += std::string(" ") + name;
  };
  // A zero delta prints nothing. The plus sign is added by hand, while std::to_string brings its
  // own minus: 1 for helpers gives " helpers+1" and -1 gives " helpers-1".
  const auto delta = [&](std::int32_t d, const char* name) {
    if (d != 0) out += " " + std::string(name) + (d > 0 ? "+" : "") + std::to_string(d);
  };
  flag(e.keep_state, "keep");
  flag(e.new_prompt, "prompt");
  flag(e.keep_question, "keep_question");
  flag(e.replace_background, "replace_bg");
  flag(e.stop_if_active, "stop_if_active");
  // No row expects handback, so printing it makes an event that sets this flag fail its row
  // instead of passing unnoticed.
  flag(e.handback, "handback");
  delta(e.helpers, "helpers");
  delta(e.tasks_done, "tasksDone");
  delta(e.tasks_total, "tasksTotal");
  delta(e.files, "files");
  delta(e.commands, "commands");
  if (e.cue) out += " cue:" + e.cue->kind;
  // A background that is present but empty still prints its count, unlike an absent one. The u
  // marks a count that is not known, so count 0 with uncounted set gives "bg:0u", as in the
  // stop_not_idle row of antigravity.
  if (e.background) out += " bg:" + std::to_string(e.background->count) + (e.background->uncounted ? "u" : "");
  return out;
}

// One expectation: the agent name as the hook gives it, the fixture to load, and the describe
// string that must come out.
struct Row {
  const char* agent;
  const char* fixture;
  const char* update;
  // Null and "" differ: a row without a detail leaves it unchecked, while "" demands that it be
  // empty. A detail can be given only where the update is a LiveEvent, since the test asserts that
  // before it reads the field.
  const char* detail = nullptr;  // checked when given
};

const Row rows[] = {
    // Claude family
    {"claude", "stop", "done replace_bg"},
    {"claude", "stop_background", "done replace_bg bg:4"},
    {"claude", "stop_background_none", "done replace_bg"},
    {"claude", "pretooluse_askuserquestion", "question", "Which database?"},
    {"claude", "pretooluse_exitplanmode", "question", "Make the build green"},
    {"claude", "pretooluse_read", "reading", "main.cpp"},
    {"claude-code", "pretooluse_bash", "running", "npm test"},
    {"claude", "pretooluse_unknown", "nothing"},
    {"claude", "pretooluse_askquestion", "nothing"},
    {"claude", "permissionrequest_askuserquestion", "question", "Which database?"},
    {"claude", "permissionrequest_exitplanmode", "question"},
    {"claude", "permissionrequest_bash", "nothing"},
    {"claude", "posttooluse_askuserquestion", "running"},
    {"claude", "posttooluse_exitplanmode", "running"},
    {"claude", "posttooluse_edit", "writing keep files+1", "main.cpp +4 \u22122"},
    {"claude", "posttooluse_multiedit", "writing keep files+1", "a.py +2 \u22123"},
    {"claude", "posttooluse_write_no_text", "writing keep files+1", "b.txt"},
    {"claude", "posttooluse_bash", "running keep commands+1", "npm test"},
    {"claude", "posttooluse_read", "reading keep", "main.cpp"},
    {"claude", "posttooluse_unknown", "running keep"},
    {"claude", "posttoolusefailure_bash", "running", "Bash failed"},
    {"claude", "posttoolusefailure_interrupt", "stopped"},
    {"claude", "posttoolusefailure_mcp", "running", "tool failed"},
    {"claude", "stopfailure_rate_limit", "limit", "usage limit"},
    {"claude", "stopfailure_quota", "limit", "Quota exceeded for today"},
    {"claude", "stopfailure_billing_code", "limit", "billing"},
    {"claude", "stopfailure_server", "error", "server_error"},
    {"claude", "precompact", "compacting"},
    {"claude", "postcompact", "compacting"},
    {"claude", "subagentstart", "thinking keep helpers+1", ""},
    {"claude", "subagentstop", "thinking keep helpers-1", ""},
    {"claude", "notification_idle_prompt", "done"},
    {"claude", "notification_idle", "done"},
    {"claude", "notification_elicitation_dialog", "question"},
    {"claude", "notification_permission_prompt", "question"},
    {"claude", "notification_auth_success", "nothing"},
    {"claude", "notification_untyped", "nothing"},
    {"claude", "userpromptsubmit", "thinking prompt"},
    {"claude", "permissiondenied", "blocked", "Denied by policy"},
    {"claude", "taskcreated", "thinking keep tasksTotal+1", "Write the tests"},
    {"claude", "taskcompleted", "thinking keep tasksDone+1", "Write the tests"},
    {"claude", "elicitation_form", "question", "Pick a colour \u00b7 answer in Claude"},
    {"claude", "elicitation_url", "question", "Open the sign-in page"},
    {"claude", "elicitation_empty", "question", "answer in Claude"},
    {"claude-desktop", "sessionend", "end s1"},
    {"claude", "somethingelse", "nothing"},

    // Cursor
    {"cursor", "stop", "done"},
    {"cursor", "stop_completed", "done"},
    {"cursor", "stop_aborted", "stopped"},
    {"cursor", "sessionend", "end s1"},
    {"cursor", "sessionend_error", "error"},
    {"cursor", "pretooluse_askquestion", "question cue:question", "Proceed?"},
    {"cursor", "pretooluse_exitplanmode", "question cue:plan", "Make the build green"},
    {"cursor-agent", "pretooluse_read", "reading"},
    {"cursor", "pretooluse_unknown", "nothing"},
    {"cursor", "posttooluse_askuserquestion", "running"},
    {"cursor", "posttooluse_edit", "writing keep files+1"},
    {"cursor", "posttoolusefailure_bash", "running", "Bash failed"},
    {"cursor", "precompact", "compacting"},
    {"cursor", "postcompact", "nothing"},
    {"cursor", "subagentstart", "thinking keep helpers+1"},
    {"cursor", "subagentstop", "thinking keep helpers-1"},
    {"cursor", "subagentstop_aborted", "stopped helpers-1"},
    {"cursor", "afterfileedit", "writing files+1", "x.ts"},
    {"cursor", "aftershellexecution", "running commands+1", "ls -la"},
    {"cursor", "beforesubmitprompt", "thinking prompt"},
    {"cursor", "afteragentresponse", "done"},
    {"cursor", "userpromptsubmit", "nothing"},

    // Gemini CLI
    {"gemini", "beforetool_askuser", "question cue:question", "Which file?"},
    {"gemini", "beforetool_askuserquestion", "question cue:question", "Which database?"},
    {"gemini", "beforetool_exitplanmode", "question cue:plan"},
    {"gemini", "beforetool_bash", "waiting cue:approval", ""},
    {"gemini", "beforetool_read", "reading"},
    {"gemini", "beforetool_unknown", "nothing"},
    {"gemini", "aftertool_askuser", "running"},
    {"gemini", "aftertool_exitplanmode", "running"},
    {"gemini", "aftertool_read", "reading keep"},
    {"gemini-cli", "beforeagent", "thinking prompt"},
    {"gemini", "afteragent", "done"},
    {"gemini", "precompress", "compacting"},
    {"gemini", "notification_toolpermission", "question cue:question", "waiting for you in Gemini"},
    {"gemini", "notification_camel_toolpermission", "question cue:question"},
    {"gemini", "notification_idle", "nothing"},
    {"gemini", "sessionend", "end s1"},

    // Codex
    {"codex", "stop", "done keep_question"},
    {"codex", "interrupt", "stopped"},
    {"codex", "pretooluse_requestuserinput", "question cue:question", "Ship it?"},
    {"codex", "pretooluse_unknown", "running"},
    {"codex", "pretooluse_read", "reading"},
    {"codex", "posttooluse_requestuserinput_async", "running keep"},
    {"codex", "posttooluse_requestuserinput", "running"},
    {"codex", "posttooluse_bash_failed", "error"},
    {"codex", "posttooluse_bash_camel_failed", "error"},
    {"codex", "posttooluse_bash_ok", "running keep commands+1"},
    {"codex", "posttooluse_edit", "writing keep files+1"},
    {"codex", "precompact", "compacting"},
    {"codex", "postcompact", "compacting"},
    {"codex", "subagentstart", "thinking keep helpers+1"},
    {"codex", "subagentstop", "thinking keep helpers-1"},
    {"codex-app", "userpromptsubmit", "thinking prompt"},
    {"codex", "sessionend", "end s1"},
    {"codex", "permissionrequest_bash", "nothing"},

    // Grok CLI
    {"grok", "stop", "done replace_bg"},
    {"grok", "grok_stop_background", "done replace_bg bg:2"},
    {"grok", "stop_background", "done replace_bg"},
    {"grok", "stop_reason_max_tokens", "done"},
    {"grok", "pretooluse_askuserquestion", "question"},
    {"grok", "pretooluse_exitplanmode", "question cue:plan"},
    {"grok", "pretooluse_askquestion", "nothing"},
    {"grok-build", "pretooluse_bash", "running"},
    {"grok", "posttooluse_askuserquestion", "running"},
    {"grok", "posttooluse_exitplanmode", "running"},
    {"grok", "posttooluse_read", "reading keep"},
    {"grok", "posttoolusefailure_bash", "running", "Bash failed"},
    {"grok", "stopfailure_rate_limit", "limit", "usage limit"},
    {"grok", "precompact", "compacting"},
    {"grok", "postcompact", "compacting"},
    {"grok", "subagentstart", "thinking keep helpers+1"},
    {"grok", "subagentstop", "thinking keep helpers-1"},
    {"grok", "notification_untyped", "stopped stop_if_active", ""},
    {"grok", "notification_idle", "stopped stop_if_active"},
    {"grok", "notification_turn_idle", "stopped stop_if_active"},
    {"grok", "notification_agent_idle", "stopped stop_if_active"},
    {"grok", "notification_idle_prompt", "stopped stop_if_active"},
    {"grok", "notification_session_idle", "stopped stop_if_active"},
    {"grok", "notification_permission_prompt", "nothing"},
    {"grok", "userpromptsubmit", "thinking prompt"},
    {"grok", "permissiondenied", "blocked", "Denied by policy"},
    {"grok", "sessionend", "end s1"},

    // Copilot CLI
    {"copilot", "pretooluse_askuser", "question cue:question", "Which file?"},
    {"copilot", "pretooluse_askuserquestion", "question cue:question"},
    {"copilot", "pretooluse_read", "reading"},
    {"copilot", "pretooluse_exitplanmode", "nothing"},
    {"copilot", "permissionrequest_askuser", "question"},
    {"copilot", "permissionrequest_askuserquestion", "question"},
    {"copilot", "permissionrequest_bash", "nothing"},
    {"copilot", "posttooluse_askuser", "running"},
    {"copilot", "posttooluse_bash", "running keep commands+1"},
    {"copilot", "posttoolusefailure_bash", "running", "Bash failed"},
    {"copilot", "erroroccurred_quota", "limit", "quota"},
    {"copilot", "erroroccurred_network", "error", "network down"},
    {"copilot", "agentstop", "done"},
    {"copilot", "precompact", "compacting"},
    {"copilot", "subagentstart", "thinking keep helpers+1"},
    {"copilot", "subagentstop", "thinking keep helpers-1"},
    {"copilot", "notification_agent_idle", "done"},
    {"copilot", "notification_elicitation_dialog", "question cue:question"},
    {"copilot", "notification_permission_prompt", "question cue:question"},
    {"copilot", "notification_idle", "nothing"},
    {"copilot-cli", "userpromptsubmitted", "thinking prompt"},
    {"copilot", "userpromptsubmit", "nothing"},
    {"copilot", "sessionend_user_exit", "stopped"},
    {"copilot", "sessionend_abort", "stopped"},
    {"copilot", "sessionend_timeout", "error"},
    {"copilot", "sessionend_reason_error", "error"},
    {"copilot", "sessionend_other", "end s1"},
    {"copilot", "sessionend", "end s1"},

    // Windsurf
    {"windsurf", "pre_read_code", "reading", "m.c"},
    {"windsurf", "post_read_code", "reading"},
    {"windsurf", "pre_write_code", "waiting cue:approval"},
    {"windsurf", "pre_run_command", "waiting cue:approval"},
    {"cascade", "pre_mcp_tool_use", "waiting cue:approval"},
    {"windsurf", "pre_user_prompt", "thinking prompt"},
    {"windsurf", "post_write_code", "writing files+1", "m.c"},
    {"windsurf", "post_run_command", "running commands+1", "make"},
    {"windsurf", "post_mcp_tool_use", "running"},
    {"windsurf", "post_cascade_response", "done"},

    // Antigravity
    {"antigravity", "preinvocation", "thinking prompt"},
    {"antigravity", "pretooluse_askquestion", "question cue:question", "Proceed?"},
    {"antigravity", "pretooluse_askpermission", "waiting cue:approval", "Delete build/?"},
    {"antigravity", "pretooluse_read", "reading"},
    {"antigravity", "posttooluse_error", "error"},
    {"antigravity", "posttooluse_askquestion", "running"},
    {"antigravity", "posttooluse_askpermission", "running"},
    {"antigravity", "posttooluse_read", "reading keep"},
    {"antigravity", "stop_error", "error", "model crashed"},
    {"antigravity", "stop_not_idle", "done replace_bg bg:0u"},
    {"antigravity", "stop", "done replace_bg"},
    {"antigravity", "stop_error_blank", "done replace_bg"},

    // Cline
    {"cline", "pretooluse_bash_cli", "waiting cue:approval"},
    {"cline", "pretooluse_bash_client_cli", "waiting cue:approval"},
    {"cline", "pretooluse_bash_ide", "running", "npm test"},
    {"cline", "pretooluse_read", "reading"},
    {"cline", "posttooluse_unsuccessful", "error"},
    {"cline", "aftertool_nested_unsuccessful", "error"},
    {"cline", "aftertool_ok", "reading keep"},
    {"cline", "posttooluse_bash", "running keep commands+1"},
    {"cline", "userpromptsubmit", "thinking prompt"},
    {"cline", "taskstart", "thinking prompt"},
    {"cline", "beforerun", "thinking prompt"},
    {"cline", "taskresume", "thinking prompt"},
    {"cline", "afterrun", "done"},
    {"cline", "taskcomplete", "done"},
    {"cline", "taskcancel", "end s1"},

    // OpenCode and Kilo Code
    {"opencode", "chat_message", "thinking prompt"},
    {"opencode", "session_created", "thinking prompt"},
    {"opencode", "experimental_session_compacting", "compacting"},
    {"opencode", "session_compacted", "compacting"},
    {"opencode", "session_status", "done"},
    {"opencode", "session_idle", "done"},
    {"opencode", "tool_execute_before_bash", "waiting cue:approval"},
    {"opencode", "tool_execute_before_read", "reading"},
    {"opencode", "tool_execute_after", "running keep commands+1"},
    {"opencode", "stop", "nothing"},
    {"kilocode", "chat_message", "thinking prompt"},
    {"kilo", "session_compacted", "compacting"},
    {"kilo", "session_idle", "done"},
    {"kilo", "tool_execute_before_bash", "waiting cue:approval"},
    {"kilo", "tool_execute_after", "running keep commands+1"},

    // The shared vocabulary, shown on amp
    {"amp", "stop", "done"},
    {"amp", "agent_end", "done"},
    {"amp", "post_agent", "done"},
    {"amp", "pretooluse_askuserquestion", "question cue:question", "Which database?"},
    {"amp", "permissionrequest_askquestion", "question cue:question"},
    {"amp", "pre_tool_exitplanmode", "question cue:plan"},
    {"amp", "tool_call_read", "reading"},
    {"amp", "pretooluse_unknown", "nothing"},
    {"amp", "beforetool_askuserquestion", "nothing"},
    {"amp", "beforetool_read", "reading"},
    {"amp", "posttooluse_askuserquestion", "running"},
    {"amp", "post_tool_bash", "running keep commands+1"},
    {"amp", "userpromptsubmit", "thinking prompt"},
    {"amp", "preinvocation", "thinking prompt"},
    {"amp", "sessionstart", "thinking prompt"},
    {"amp", "interrupt", "stopped"},
    {"amp", "sessionend", "end s1"},
    {"amp", "stopfailure_rate_limit", "nothing"},
    {"amp", "posttoolusefailure_bash", "nothing"},
    {"amp", "pretooluse_bash", "running"},
    // ... and every other member of the group
    {"droid", "stop", "done"},
    {"qwen-code", "pretooluse_read", "reading"},
    {"qoder", "posttooluse_edit", "writing keep files+1"},
    {"buddy", "sessionend", "end s1"},
    {"devin", "pretooluse_askuserquestion", "question cue:question"},
    {"kiro", "interrupt", "stopped"},
    {"hermes", "stop", "done"},
    {"custom", "stop", "done"},
    // Differences inside the group
    {"qwen", "stopfailure_rate_limit", "limit", "usage limit"},
    {"qwen", "posttoolusefailure_bash", "running", "Bash failed"},
    {"qoder", "stopfailure_server", "error", "server_error"},
    {"qoder", "posttoolusefailure_interrupt", "stopped"},
    {"codebuddy", "stopfailure_quota", "limit"},
    {"codebuddy", "posttoolusefailure_mcp", "running", "tool failed"},
    {"kimi", "stopfailure_server", "error"},
    {"kimi", "posttoolusefailure_bash", "running"},
    {"kimi", "permissionrequest_read", "waiting cue:approval"},
    {"kimi", "pretooluse_askuserquestion", "question cue:question"},
    {"mistral", "pretooluse_bash", "waiting cue:approval"},
    {"vibe", "pre_tool_askuserquestion", "question cue:question"},
    {"mistral", "tool_call_read", "reading"},
    {"pi", "pretooluse_read", "reading"},
    {"pi", "pre_tool_bash", "waiting cue:approval"},
    {"pi", "tool_call_exitplanmode", "question cue:plan"},
    {"amp", "notification_permission_prompt", "nothing"},
    {"factory", "notification_permission_prompt", "waiting cue:approval"},
    {"factory", "notification_idle_prompt", "stopped", ""},
    {"factory", "notification_elicitation_dialog", "question cue:question"},
    {"factory", "notification_auth_success", "nothing"},
    {"hermes", "pre_tool_call_write", "waiting cue:approval"},
    {"hermes", "pre_tool_call_read", "reading"},
    {"hermes", "pre_tool_call_bash", "nothing"},
    {"hermes", "pre_llm_call", "thinking prompt"},
    {"hermes", "pre_approval_request", "waiting cue:approval", "Allow rm?"},
    {"hermes", "post_approval_response", "running keep"},
    {"hermes", "post_tool_call", "reading keep"},
    {"hermes", "on_session_end", "done"},
    {"hermes", "on_session_finalize", "end s1"},
    {"amp", "on_session_end", "nothing"},
    {"custom", "pretooluse_askuserquestion", "nothing"},
    {"custom", "permissionrequest_read", "reading"},
    {"custom", "pre_tool_bash", "running"},
    {"custom", "tool_call_read", "reading"},
    {"custom", "posttooluse_askuserquestion", "running keep"},
    {"custom", "post_tool_bash", "running keep commands+1"},

    // Agents with no rows
    {"vscode", "stop", "nothing"},
    {"vscode-copilot", "pretooluse_bash", "nothing"},
    {"claude-vscode", "stop", "nothing"},
    {"augment", "stop", "nothing"},
    {"", "stop", "nothing"},
    {"somebody", "userpromptsubmit", "nothing"},
};

TEST(LiveEventStatus, EveryAgentTableRow) {
  for (const auto& row : rows) {
    // Names the agent and fixture in any failure below, as the compared strings alone do not tell
    // which row they belong to.
    SCOPED_TRACE(std::string(row.agent) + " / " + row.fixture);
    const LiveUpdate update = event_status(row.agent, fixture(row.fixture));
    EXPECT_EQ(describe(update), row.update);
    if (row.detail != nullptr) {
      const auto* e = std::get_if<LiveEvent>(&update);
      // The assertion guards the dereference on the next line. Unlike the EXPECT checks, it leaves
      // the whole test, so the rows after a failing one are not run.
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->detail, row.detail);
    }
  }
}

TEST(LiveEventStatus, CueTextsOptionsAndTarget) {
  // The update is kept in a local because e refers into it; a reference taken from a temporary
  // update would dangle after this statement.
  const LiveUpdate update = event_status("cursor", fixture("pretooluse_askuserquestion"));
  const auto& e = std::get<LiveEvent>(update);
  // Without this assertion a missing cue would be dereferenced by the checks that follow.
  ASSERT_TRUE(e.cue);
  EXPECT_EQ(e.cue->kind, "question");
  EXPECT_EQ(e.cue->agent, "cursor");
  EXPECT_EQ(e.cue->text, "Which database?");
  // The options are compared as an ordered list, so they must come out in this order and with no
  // others among them.
  EXPECT_EQ(e.cue->options, (std::vector<std::string>{"Postgres", "SQLite"}));
  EXPECT_FALSE(e.cue->can_answer);
  EXPECT_EQ(e.cue->jump_target, "s1");

  // Here the event is taken by value, so it outlives the temporary update that event_status
  // returns.
  const auto plan = std::get<LiveEvent>(event_status("pi", fixture("pre_tool_exitplanmode")));
  ASSERT_TRUE(plan.cue);
  EXPECT_EQ(plan.cue->kind, "plan");
  // The cue carries the plan as one line, with its heading marks kept and the parts parted by
  // single blanks. The doubled backslash is only C++ escaping: the expected text holds one, so the
  // path C:\temp must come through without the \t turning into a tab.
  EXPECT_EQ(plan.cue->text, "# Plan: fix C:\\temp ## Make the build green Step one");

  // No cue text in the tool input: the payload's message is used.
  const auto factory = std::get<LiveEvent>(event_status("factory", fixture("notification_permission_prompt")));
  ASSERT_TRUE(factory.cue);
  EXPECT_EQ(factory.cue->text, "Claude needs you");
}

TEST(LiveEventStatus, BackgroundTasksOfAStop) {
  const auto claude = std::get<LiveEvent>(event_status("claude", fixture("stop_background")));
  // Both levels are optional: a stop may have no background at all, or a background without a list
  // of items. Both are tested before the list is dereferenced below.
  ASSERT_TRUE(claude.background && claude.background->items);
  // Two tasks come first and two scheduled entries after them, told apart by the last member.
  // Together they are the 4 that the table expects as "bg:4" for this fixture. The comparison
  // covers order, text and start value, so an item without a usable start must hold nullopt and
  // not zero.
  const std::vector<SessionBackgroundItem> claude_items = {
      {"npm run dev", 1714979000000, false},  // words joined by single spaces
      {"queued job", std::nullopt, false},    // " PENDING " counts; a negative start does not
      {"0 9 * * *", std::nullopt, true},      // blank prompt: the schedule
      {"nightly check", std::nullopt, true},
  };
  EXPECT_EQ(*claude.background->items, claude_items);
  // The list is complete, which fits the table row for this fixture having no u after its count.
  EXPECT_FALSE(claude.background->uncounted);

  // Grok keeps every task whatever its status.
  const auto grok = std::get<LiveEvent>(event_status("grok", fixture("grok_stop_background")));
  ASSERT_TRUE(grok.background && grok.background->items);
  // The first item keeps its start value of 17, and the scheduled one has none.
  const std::vector<SessionBackgroundItem> grok_items = {{"cargo watch", 17, false}, {"hourly", std::nullopt, true}};
  EXPECT_EQ(*grok.background->items, grok_items);
}

TEST(LiveEventStatus, StopFailureLimitDetails) {
  struct Case {
    // The extra braces in the cases are needed: a list holding one key and value pair becomes a
    // JSON object, whereas the bare pair would become an array of two strings, which update below
    // refuses by throwing.
    Json fields;
    const char* detail;
  };
  // Codes are matched after trimming and without regard to case, so " CLOUD_CREDENTIAL_ERROR "
  // gives "credentials". A code that has no wording of its own, such as weird, is shown as it
  // stands.
  const Case cases[] = {
      {{{"error_type", "rate_limit"}}, "usage limit"},
      {{{"error_type", "overloaded"}}, "overloaded"},
      {{{"error_type", "server_error"}}, "server error"},
      {{{"error_type", "billing_error"}}, "billing"},
      {{{"error_type", "account_on_hold"}}, "account on hold"},
      {{{"error_type", "invalid_request"}}, "invalid request"},
      {{{"error_type", "model_not_found"}}, "model"},
      {{{"error_type", "max_output_tokens"}}, "output limit"},
      {{{"error_type", "authentication_failed"}}, "sign-in"},
      {{{"error_type", "oauth_org_not_allowed"}}, "account"},
      {{{"errorType", " CLOUD_CREDENTIAL_ERROR "}}, "credentials"},
      // The code is the first non-blank of error, error_type, errorType.
      {{{"error", "weird"}, {"error_type", "overloaded"}}, "weird"},
      {{{"error", " "}, {"error_type", "overloaded"}}, "overloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    // Every payload carries the message "Quota hit", yet no case expects it as the detail, so
    // wording drawn from the code comes before the message.
    Json payload = {{"hook_event_name", "StopFailure"}, {"session_id", "s1"}, {"message", "Quota hit"}};
    // Adds the error fields of the case to the base payload. The keys do not overlap, so the event
    // name, session and message stay as set above.
    payload.update(c.fields);
    const auto e = std::get<LiveEvent>(event_status("claude", payload));
    // Each of these codes must end in limit, including those whose detail says nothing of a limit,
    // such as sign-in or model.
    EXPECT_EQ(state_word(e.state), "limit");
    EXPECT_EQ(e.detail, c.detail);
  }
}

// The table shows only the new_prompt flag, as the word prompt; the prompt text itself is checked
// here. A tool event must leave it absent rather than empty, so that it can be told apart from a
// prompt event.
TEST(LiveEventStatus, PromptIsTakenOnlyByPromptEvents) {
  const auto prompt = std::get<LiveEvent>(event_status("claude", fixture("userpromptsubmit")));
  EXPECT_EQ(prompt.prompt, "Fix the build");
  EXPECT_EQ(prompt.project, "tam");
  const auto other = std::get<LiveEvent>(event_status("claude", fixture("pretooluse_read")));
  EXPECT_FALSE(other.prompt);
}

TEST(LiveEventStatus, MalformedPayloadsNeverThrow) {
  // The list mixes agents that have rows of their own with vscode and the empty name, for which
  // the table expects nothing.
  const char* agents[] = {"claude", "cursor", "gemini", "codex", "grok", "copilot", "windsurf",
                          "antigravity", "cline", "opencode", "kilo", "factory", "kimi", "mistral",
                          "hermes", "custom", "vscode", ""};
  // Two of these hold the word stop, as an array element and as a bare string. An event name
  // counts only as a member of an object, so they too must give "nothing".
  const Json not_objects[] = {Json(), Json::array({1, "stop"}), Json("Stop"), Json(42), Json(true)};
  for (const char* agent : agents) {
    SCOPED_TRACE(agent);
    for (const auto& payload : not_objects) {
      EXPECT_EQ(describe(event_status(agent, payload)), "nothing");
    }
  }
  // Every field with the wrong type, under every event name the tables know.
  const char* events[] = {"Stop", "PreToolUse", "PermissionRequest", "PostToolUse", "PostToolUseFailure",
                          "StopFailure", "Notification", "Elicitation", "TaskCreated", "SessionEnd",
                          "BeforeTool", "AfterTool", "errorOccurred", "subagentStop", "tool.execute.before",
                          "afterTool", "pre_approval_request", "pre_write_code"};
  // With 18 agents and 18 event names this makes 324 pairs. Each pair is run with two forms of the
  // payload and takes four calls, so 1296 calls must finish without an exception.
  for (const char* agent : agents) {
    for (const char* event : events) {
      SCOPED_TRACE(std::string(agent) + " " + event);
      // Some of the wrong values resemble right ones: "false" is a string and not a boolean, and
      // "1" is a string and not a number. Code that converts without checking the type first would
      // throw on them.
      Json payload = {{"hook_event_name", event},
                      {"session_id", 7},
                      {"tool_name", Json::array({"Bash"})},
                      {"tool_input", "not an object"},
                      {"questions", "x"},
                      {"notification_type", Json::object()},
                      {"reason", 3},
                      {"status", Json::array()},
                      {"error", Json::array({1})},
                      {"success", "false"},
                      {"fullyIdle", "false"},
                      {"is_interrupt", 1},
                      {"background_tasks", Json::object({{"command", "x"}})},
                      {"backgroundTasks", Json::array({Json::array({"x"}), nullptr, 5})},
                      {"tool_response", "exit 1"},
                      {"exitCode", "1"},
                      {"mode", 5},
                      {"surface", Json::object()}};
      // Only the absence of an exception is checked. The result is left open because it differs by
      // agent and event, and the cast to void marks it as dropped.
      EXPECT_NO_THROW((void)event_status(agent, payload));
      // The second round goes one level deeper. The input is now an object whose members have the
      // expected names, but the questions include a number, the options are a number, the edits
      // are not objects and the plan is an array.
      payload["tool_input"] = {{"questions", Json::array({5, Json::object({{"options", 5}})})},
                               {"edits", Json::array({1, "x"})},
                               {"plan", Json::array()}};
      // A real tool name replaces the array, so the code for plan tools can run against that plan.
      // Without this the second round would still carry a tool name that cannot be read as a
      // string.
      payload["tool_name"] = "ExitPlanMode";
      EXPECT_NO_THROW((void)event_status(agent, payload));
      // Called directly, so these two also meet payloads of events that have nothing to do with
      // waiting cards or finished tools.
      EXPECT_NO_THROW((void)waiting_card_event(agent, payload));
      EXPECT_NO_THROW((void)tool_activity_event(agent, payload, true));
    }
  }
}

// A waiting card has the state waiting for every agent here, even for somebody, which has no rows
// in the table. What varies is whether it carries a cue.
TEST(LiveEventStatus, WaitingCardEvent) {
  struct Case {
    const char* agent;
    const char* fixture;
    bool cue;
  };
  // For cline the payload decides as well as the agent: the two cli fixtures get a cue and the ide
  // one does not. codex and claude get a card without a cue.
  const Case cases[] = {
      {"opencode", "tool_execute_before_bash", true}, {"kilo-code", "tool_execute_before_bash", true},
      {"kiro", "pretooluse_askpermission", true},     {"devin-cli", "pretooluse_askpermission", true},
      {"cline", "pretooluse_bash_cli", true},         {"cline", "pretooluse_bash_client_cli", true},
      {"cline", "pretooluse_bash_ide", false},        {"codex", "pretooluse_bash", false},
      {"claude", "pretooluse_askpermission", false},  {"somebody", "pretooluse_bash", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.agent) + " / " + c.fixture);
    const LiveEvent e = waiting_card_event(c.agent, fixture(c.fixture));
    EXPECT_EQ(state_word(e.state), "waiting");
    // The agent is stored in the spelling it was given, so "kilo-code" and "devin-cli" are not
    // shortened to a common name.
    EXPECT_EQ(e.agent, c.agent);
    EXPECT_EQ(e.cue.has_value(), c.cue);
    // The cue is read only where one is expected. If it is missing there, the check above has
    // already recorded a failure but does not stop this line from running.
    if (c.cue) {
      EXPECT_EQ(e.cue->kind, "approval");
    }
  }
  // With a cue, the question of the tool takes the place of the detail that the card would
  // otherwise have.
  const LiveEvent with_question = waiting_card_event("kiro", fixture("pretooluse_askpermission"));
  EXPECT_EQ(with_question.detail, "Delete build/?");
  const LiveEvent plain = waiting_card_event("codex", fixture("pretooluse_bash"));
  EXPECT_EQ(plain.detail, "npm test");  // the builder's detail stays
  // The loop above sees only approval cues; a plan tool gets a cue of kind plan from the same
  // function.
  EXPECT_EQ(waiting_card_event("opencode", fixture("pretooluse_exitplanmode")).cue->kind, "plan");
}

// Covers the mapping from tool name to activity, the event built from it, and the separate test
// for tools that put a question to the user.
TEST(LiveEventStatus, ToolActivity) {
  struct Case {
    const char* tool;
    const char* state;  // empty: none
  };
  // Case and separators do not matter: Search_File_Content and open-page-with-find are both known.
  // x_semantic_search matches in spite of its prefix, but that does not hold for every name, as
  // mcp__srv__read and readx give no state.
  const Case cases[] = {
      {"Read", "reading"}, {"list_dir", "reading"}, {"x_semantic_search", "reading"},
      {"open-page-with-find", "reading"}, {"Search_File_Content", "reading"},
      {"Edit", "writing"}, {"str_replace_editor", "writing"}, {"multi_replace_file_content", "writing"},
      {"apply_patch", "writing"}, {"Bash", "running"}, {"run_terminal_command", "running"},
      {"spawn_subagent", "running"}, {"PowerShell", "running"},
      {"Task", ""}, {"", ""}, {"readx", ""}, {"mcp__srv__read", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const Json payload = {{"tool_name", c.tool}};
    // An empty optional is turned into "" so that it can be compared with the empty state of the
    // table.
    const auto state = tool_activity_state(payload);
    EXPECT_EQ(state ? state_word(*state) : "", c.state);
    // The pointer is dereferenced to test the first character, which is zero for an empty state. A
    // tool without an activity of its own, such as Task, therefore gives an event that says
    // running.
    EXPECT_EQ(state_word(tool_activity_event("claude", payload, true).state), *c.state ? c.state : "running");
    // With false as the last argument the event says error whatever the tool, so the name no
    // longer matters.
    EXPECT_EQ(state_word(tool_activity_event("claude", payload, false).state), "error");
  }
  // The same tools are accepted in camel case, with underscores and with hyphens.
  for (const char* tool : {"AskUserQuestion", "exit_plan_mode", "ask-question", "AskQuestion"}) {
    EXPECT_TRUE(payload_is_prompt_tool(Json{{"tool_name", tool}})) << tool;
  }
  // ask_user and AskPermission are not prompt tools here, although the table has agents for which
  // such tools lead to a question or an approval; those cases do not follow from this check alone.
  for (const char* tool : {"ask_user", "AskPermission", "Read", ""}) {
    EXPECT_FALSE(payload_is_prompt_tool(Json{{"tool_name", tool}})) << tool;
  }
}

}  // namespace
}  // namespace tamboa::live
