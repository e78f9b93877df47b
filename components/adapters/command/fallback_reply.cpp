/*
 * Supplies fixed replies for the times when no user decision is at hand. Two tables, one for an
 * unreachable desktop and one for events that pass straight through, are searched by the same
 * lookup with the agent and the payload's event name. What an unreachable desktop leads to differs
 * by agent: some rows deny or exit with code 2, others allow, ask or leave the choice open.
 */
#include "adapters/command/fallback_reply.hpp"

#include <span>
#include <string_view>

#include "adapters/command/payload_walk.hpp"

namespace tamboa::command {
namespace {

// One row per (agent, event); an empty event is the agent's row for any other
// event. Agents without a row get the empty reply.
struct FallbackRow {
  CommandAgent agent;
  std::string_view event;
  std::string_view out;
  std::string_view err;
  int exit_code;
};

using C = CommandAgent;
// Within an agent, named events must come before the empty one, which matches everything. If
// cursor's two rows were swapped, "subagentstart" would get "ask" instead of "allow".
constexpr FallbackRow unreachable_rows[] = {
    {C::grok, "",
     R"({"decision":"deny","reason":"Tam Boa is not answering. This command was not run. Open Tam Boa and try again."})",
     "", 0},
    {C::copilot, "", "{}", "", 0},
    {C::vscode, "", "{}", "", 0},
    {C::cursor, "subagentstart", R"({"permission":"allow"})", "", 0},
    {C::cursor, "", R"({"permission":"ask"})", "", 0},
    {C::antigravity, "", R"({"decision":"allow"})", "", 0},
    {C::cline, "", R"({"cancel":false})", "", 0},
    {C::kiro, "", "", unreachable_text, 2},
    {C::kimi, "", "", unreachable_text, 2},
};

// Agents with only named events here, such as gemini, get the empty reply for their other events.
constexpr FallbackRow pass_through_rows[] = {
    {C::codex, "", "{}", "", 0},
    {C::gemini, "beforetool", "{}", "", 0},
    {C::cursor, "subagentstart", R"({"permission":"allow"})", "", 0},
    {C::cursor, "", "{}", "", 0},
    {C::antigravity, "stop", R"({"decision":"stop"})", "", 0},
    {C::antigravity, "pretooluse", R"({"decision":"allow"})", "", 0},
    {C::cline, "pretooluse", R"({"cancel":false})", "", 0},
};

HookReply look_up(std::span<const FallbackRow> rows, CommandAgent agent,
                  const json_text::Json& payload) {
  const std::string event = event_name(payload);
  // The first matching row wins, and its text is copied into the reply.
  for (const FallbackRow& row : rows) {
    if (row.agent == agent && (row.event.empty() || row.event == event)) {
      return {std::string(row.out), std::string(row.err), row.exit_code};
    }
  }
  return {};
}

}  // namespace

HookReply desktop_unreachable_reply(CommandAgent agent, const json_text::Json& payload) {
  return look_up(unreachable_rows, agent, payload);
}

HookReply pass_through_reply(CommandAgent agent, const json_text::Json& payload) {
  return look_up(pass_through_rows, agent, payload);
}

}  // namespace tamboa::command
