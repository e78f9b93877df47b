#pragma once
// What a tool call shows on its session row: reading, writing or running.
#include "platform/json_text.hpp"
#include "adapters/live/live_event.hpp"

#include <optional>
#include <string_view>

namespace tamboa::live {

enum class ToolActivity : std::uint8_t { reading, writing, running };

struct ToolActivityRow {
  std::string_view tool_key;  // lower-cased, "-" and "_" removed
  ToolActivity activity;
};

inline constexpr ToolActivityRow tool_activities[] = {
    {"rg", ToolActivity::reading}, {"read", ToolActivity::reading}, {"grep", ToolActivity::reading},
    {"glob", ToolActivity::reading}, {"view", ToolActivity::reading},
    {"listdir", ToolActivity::reading}, {"readfile", ToolActivity::reading},
    {"viewfile", ToolActivity::reading}, {"webfetch", ToolActivity::reading},
    {"openpage", ToolActivity::reading}, {"readfiles", ToolActivity::reading},
    {"websearch", ToolActivity::reading}, {"findbyname", ToolActivity::reading},
    {"grepsearch", ToolActivity::reading}, {"xusersearch", ToolActivity::reading},
    {"xthreadfetch", ToolActivity::reading}, {"readmanyfiles", ToolActivity::reading},
    {"listdirectory", ToolActivity::reading}, {"xkeywordsearch", ToolActivity::reading},
    {"xsemanticsearch", ToolActivity::reading}, {"openpagewithfind", ToolActivity::reading},
    {"searchfilecontent", ToolActivity::reading},
    {"edit", ToolActivity::writing}, {"write", ToolActivity::writing},
    {"create", ToolActivity::writing}, {"delete", ToolActivity::writing},
    {"replace", ToolActivity::writing}, {"editfile", ToolActivity::writing},
    {"multiedit", ToolActivity::writing}, {"writefile", ToolActivity::writing},
    {"applypatch", ToolActivity::writing}, {"writetofile", ToolActivity::writing},
    {"searchreplace", ToolActivity::writing}, {"strreplaceeditor", ToolActivity::writing},
    {"replacefilecontent", ToolActivity::writing}, {"multireplacefilecontent", ToolActivity::writing},
    {"bash", ToolActivity::running}, {"shell", ToolActivity::running},
    {"runcommand", ToolActivity::running}, {"powershell", ToolActivity::running},
    {"spawnsubagent", ToolActivity::running}, {"executecommand", ToolActivity::running},
    {"runshellcommand", ToolActivity::running}, {"runterminalcommand", ToolActivity::running},
};

// The row state a tool call of this activity shows.
SessionState activity_state(ToolActivity activity);

// None for a tool the table does not know.
std::optional<ToolActivity> tool_activity(const json_text::Json& payload);
std::optional<SessionState> tool_activity_state(const json_text::Json& payload);

// AskUserQuestion, ExitPlanMode and AskQuestion: tools that put a question or
// a plan to the user.
bool payload_is_prompt_tool(const json_text::Json& payload);

// A tool call the bridge settled by policy: its activity when it ran, an
// error when it was refused.
LiveEvent tool_activity_event(std::string_view agent_key, const json_text::Json& payload, bool running);

}  // namespace tamboa::live
