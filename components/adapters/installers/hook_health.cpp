/*
 * Answers, from text alone and without parsing JSON or TOML, whether an agent's file mentions
 * every event its kind needs. A constant table gives each kind a row with a way of testing and a
 * list of texts, and the kind's numeric value is the index into it, so row order is checked at
 * compile time. The lookup picks the row, then wraps each listed text in the delimiters its test
 * calls for and stops at the first one missing. Cline differs: its scripts come in separately and
 * are matched to events by position. Nothing here keeps state between calls.
 */
#include "adapters/installers/hook_health.hpp"

#include <array>
#include <span>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/script_hooks.hpp"

namespace tamboa::profile {
namespace {

using K = AgentKind;
using Events = std::span<const std::string_view>;

// How a row's texts must appear in the file.
enum class Test { quoted, grok, cline, always, bare, mistral, kiro };

struct HealthRow {
  // Repeats the row's own index, so that the compile-time order check has something to compare;
  // the lookup itself never reads it.
  AgentKind kind;
  Test test;
  // A view that owns nothing: the arrays behind it must outlive the table, which namespace-scope
  // constants do. It stays empty for kinds whose test is always.
  Events events;
};

// Each name is searched for by itself, so order within this list is free. Adding a name makes the
// answer false for every codex file that does not have it yet.
constexpr std::string_view codex_events[] = {"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse",
                                             "Stop", "SessionEnd", "PermissionRequest", "SubagentStart",
                                             "SubagentStop", "PreCompact", "PostCompact", "Interrupt"};
constexpr std::string_view gemini_events[] = {"SessionStart", "BeforeAgent", "BeforeTool", "AfterTool",
                                              "AfterAgent", "SessionEnd", "Notification", "PreCompress"};
constexpr std::string_view grok_health_events[] = {"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse",
                                            "PostToolUseFailure", "PermissionDenied", "StopFailure", "Notification",
                                            "SubagentStart", "SubagentStop", "PreCompact", "PostCompact", "Stop",
                                            "SessionEnd"};
// Shared by the copilot and vscode rows, so a change here alters the answer for both.
constexpr std::string_view copilot_events[] = {"permissionRequest", "preToolUse", "sessionStart",
                                               "userPromptSubmitted", "postToolUse", "postToolUseFailure",
                                               "agentStop", "subagentStart", "sessionEnd", "errorOccurred",
                                               "preCompact", "notification"};
constexpr std::string_view cursor_events[] = {"beforeShellExecution", "beforeMCPExecution", "preToolUse",
                                              "beforeSubmitPrompt", "afterFileEdit", "afterShellExecution", "stop",
                                              "sessionEnd", "sessionStart", "postToolUse", "postToolUseFailure",
                                              "subagentStart", "subagentStop", "afterAgentResponse", "preCompact",
                                              "afterMCPExecution"};
constexpr std::string_view claude_events[] = {"PermissionRequest", "SessionStart", "UserPromptSubmit", "PreToolUse",
                                              "PostToolUse", "PostToolUseFailure", "StopFailure", "PermissionDenied",
                                              "Notification", "Stop", "SessionEnd", "SubagentStart", "SubagentStop",
                                              "TaskCreated", "TaskCompleted", "PreCompact", "PostCompact",
                                              "Elicitation"};
constexpr std::string_view windsurf_events[] = {"pre_run_command", "pre_write_code", "pre_mcp_tool_use",
                                                "pre_user_prompt", "pre_read_code", "post_read_code",
                                                "post_write_code", "post_run_command", "post_mcp_tool_use",
                                                "post_cascade_response"};
constexpr std::string_view antigravity_events[] = {"PreToolUse", "PostToolUse", "PreInvocation", "PostInvocation",
                                                   "Stop", "SessionStart"};
constexpr std::string_view factory_events[] = {"PreToolUse", "PostToolUse", "UserPromptSubmit", "Notification",
                                               "Stop", "SessionStart", "SessionEnd"};
// One list for qwen, qoder and codebuddy; a name that only one of them needs would call for a
// separate list.
constexpr std::string_view qwen_events[] = {"PreToolUse", "PermissionRequest", "PostToolUse", "PostToolUseFailure",
                                            "UserPromptSubmit", "Notification", "Stop", "StopFailure",
                                            "SessionStart", "SessionEnd"};
constexpr std::string_view devin_events[] = {"PreToolUse", "PermissionRequest", "PostToolUse", "UserPromptSubmit",
                                             "Stop", "SessionStart", "SessionEnd"};
constexpr std::string_view kimi_health_events[] = {"PreToolUse", "PermissionRequest", "PostToolUse", "PostToolUseFailure",
                                            "UserPromptSubmit", "Stop", "StopFailure", "Interrupt", "SessionStart",
                                            "SessionEnd", "Notification"};
constexpr std::string_view kiro_events[] = {"PreToolUse", "PostToolUse", "UserPromptSubmit", "Stop", "SessionStart",
                                            "SessionEnd"};
// Whole fragments rather than names, searched with nothing added around them. The spacing counts:
// type="pre_tool" without spaces around the equals sign does not match.
constexpr std::string_view mistral_texts[] = {"type = \"pre_tool\"", "type = \"post_tool\"", "type = \"post_agent\""};
// Searched without delimiters, which works because none of these words is part of another one.
constexpr std::string_view hermes_words[] = {"pre_llm_call", "pre_tool_call", "post_tool_call",
                                             "pre_approval_request", "on_session_end", "on_session_finalize"};

// Rows must follow the order of AgentKind, since lookup is by index. The fixed size matters too:
// with a row left out, the last element would be zero-filled and its kind 0 would not equal index
// 26, so the order check would fail.
constexpr std::array<HealthRow, 27> health_rows = {{
    {K::codex, Test::quoted, codex_events},
    {K::codex_app, Test::quoted, codex_events},
    {K::gemini, Test::quoted, gemini_events},
    {K::grok, Test::grok, grok_health_events},
    {K::copilot, Test::quoted, copilot_events},
    {K::cursor, Test::quoted, cursor_events},
    {K::cursor_cli, Test::quoted, cursor_events},
    {K::claude, Test::quoted, claude_events},
    {K::claude_ide, Test::quoted, claude_events},
    {K::claude_desktop, Test::quoted, claude_events},
    {K::vscode, Test::quoted, copilot_events},
    {K::windsurf, Test::quoted, windsurf_events},
    {K::antigravity, Test::quoted, antigravity_events},
    {K::cline, Test::cline, cline_script_events},
    {K::opencode, Test::always, {}},
    {K::kilo, Test::always, {}},
    {K::factory, Test::quoted, factory_events},
    {K::amp, Test::always, {}},
    {K::qwen, Test::quoted, qwen_events},
    {K::qoder, Test::quoted, qwen_events},
    {K::codebuddy, Test::quoted, qwen_events},
    {K::devin, Test::quoted, devin_events},
    {K::kimi, Test::quoted, kimi_health_events},
    {K::kiro, Test::kiro, kiro_events},
    {K::mistral, Test::mistral, mistral_texts},
    {K::pi, Test::always, {}},
    {K::hermes, Test::bare, hermes_words},
}};

constexpr bool health_rows_in_kind_order() {
  for (std::size_t i = 0; i < health_rows.size(); ++i) {
    // If the cursor_cli and claude rows changed places, index 6 would hold claude, whose value is
    // 7, and the build would stop.
    if (static_cast<std::size_t>(health_rows[i].kind) != i) return false;
  }
  return true;
}
static_assert(health_rows_in_kind_order(), "one health row per kind, in kind order");

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// True for an empty list, and case-sensitive. The delimiters keep a name from matching inside a
// longer one: with quotes, "Stop" is not found in "StopFailure" or "SubagentStop".
bool all_appear(std::string_view text, Events events, std::string_view before, std::string_view after) {
  for (const auto event : events) {
    if (!contains(text, std::string(before) + std::string(event) + std::string(after))) return false;
  }
  return true;
}

// A Cline script runs the program's hook (its own file header, or the
// command written out) for the event it is named after.
bool script_runs_hook(std::string_view script, std::string_view event) {
  // Either sign is enough. The command test ignores case and wants a hook-mode marker beside a
  // program name, unless the text has tamboa-hook; the event name below must match in exact case.
  const bool runs = hook_match::is_own_hook_command(script) || carries_file_header(script);
  return runs && contains(script, event);
}

}  // namespace

bool hook_events_present(AgentKind kind, std::string_view text, const std::vector<std::string>& further) {
  const auto i = static_cast<std::size_t>(kind);
  // A kind beyond the table, such as one added to the end of the enum without a row, gives false
  // instead of an out-of-range read.
  if (i >= health_rows.size()) return false;
  const HealthRow& row = health_rows[i];
  switch (row.test) {
    // The text is not looked at, so even an empty one passes.
    case Test::always: return true;
    case Test::quoted: return all_appear(text, row.events, "\"", "\"");
    case Test::bare: return all_appear(text, row.events, "", "");
    case Test::grok:
      // A single [[hooks. header settles the form for the whole text: from then on each event
      // needs its own header, such as [[hooks.Stop]], and quoted names no longer count.
      if (contains(text, "[[hooks.")) return all_appear(text, row.events, "[[hooks.", "]]");
      return all_appear(text, row.events, "\"", "\"");
    // The version text must match to the character, with one space after the colon.
    case Test::kiro: return all_appear(text, row.events, "\"", "\"") && contains(text, "\"version\": \"v1\"");
    // One PostToolUse anywhere in the text makes the answer false, even when all three fragments
    // are there.
    case Test::mistral: return all_appear(text, row.events, "", "") && !contains(text, "PostToolUse");
    case Test::cline:
      // Must come before the loop, which indexes both lists with the same counter. The main text
      // plays no part for cline.
      if (further.size() != row.events.size()) return false;
      for (std::size_t e = 0; e < row.events.size(); ++e) {
        if (!script_runs_hook(further[e], row.events[e])) return false;
      }
      return true;
  }
  // Reached only if the test holds none of the listed values. Leaving out a default case lets
  // compilers warn when a new Test value is not handled.
  return false;
}

}  // namespace tamboa::profile
