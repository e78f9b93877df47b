#pragma once
// Tests on a payload's tool name: the key the dispatch compares tools by,
// the tools that put a question or a plan to the user, and the tools that
// change something and so may need the user's leave.
#include "platform/json_text.hpp"

#include <string>
#include <string_view>

namespace tamboa::live {

// A copy without "-" and "_", ASCII letters lower-cased.
std::string squash_separators(std::string_view text);

// The tool name squashed: "Exit_Plan-Mode" and "exitplanmode" are one tool.
std::string tool_key(const json_text::Json& payload);

// AskUserQuestion and ExitPlanMode, however they are spelled.
bool is_prompt_tool(std::string_view tool);

// Tools that run commands, write files or reach MCP servers.
bool is_gated_tool(const json_text::Json& payload);

// The same, with the tools that only the agent (its canonical key) names so,
// such as Factory Droid's Execute.
bool is_gated_tool(std::string_view agent_key, const json_text::Json& payload);

}  // namespace tamboa::live
