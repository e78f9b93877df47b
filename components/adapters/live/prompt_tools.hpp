#pragma once
// Tools that put a question, a plan or a permission to the user, by their
// squashed key ("AskUserQuestion" and "ask_user_question" are
// "askuserquestion"), and the sets of them that events treat alike.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tamboa::live {

enum class PromptTool : std::uint8_t {
  ask_user_question, exit_plan_mode, ask_question, ask_user, ask_permission,
  request_user_input_async, plan, question,
};

struct PromptToolRow {
  PromptTool tool;
  std::string_view key;
};

inline constexpr PromptToolRow prompt_tool_rows[] = {
    {PromptTool::ask_user_question, "askuserquestion"},
    {PromptTool::exit_plan_mode, "exitplanmode"},
    {PromptTool::ask_question, "askquestion"},
    {PromptTool::ask_user, "askuser"},
    {PromptTool::ask_permission, "askpermission"},
    {PromptTool::request_user_input_async, "requestuserinputasync"},
    {PromptTool::plan, "plan"},
    {PromptTool::question, "question"},
};

// A tool is the index of its row.
inline constexpr bool prompt_tool_rows_in_order = [] {
  for (std::size_t i = 0; i < std::size(prompt_tool_rows); ++i) {
    if (static_cast<std::size_t>(prompt_tool_rows[i].tool) != i) return false;
  }
  return std::size(prompt_tool_rows) == static_cast<std::size_t>(PromptTool::question) + 1;
}();
static_assert(prompt_tool_rows_in_order);

constexpr std::string_view prompt_tool_key(PromptTool tool) {
  return prompt_tool_rows[static_cast<std::size_t>(tool)].key;
}

using PromptToolSet = std::span<const PromptTool>;

// AskUserQuestion and ExitPlanMode: the question tools of Claude and Grok.
inline constexpr PromptTool strict_prompt_tools[] = {PromptTool::ask_user_question,
                                                     PromptTool::exit_plan_mode};
// The strict ones and AskQuestion: what the other agents' events count as a prompt.
inline constexpr PromptTool prompt_tools[] = {PromptTool::ask_user_question, PromptTool::exit_plan_mode,
                                              PromptTool::ask_question};
// Gemini asks with AskUser where others use AskQuestion.
inline constexpr PromptTool gemini_prompt_tools[] = {PromptTool::ask_user_question, PromptTool::ask_user,
                                                     PromptTool::exit_plan_mode};
// The question tools alone, without a plan: Copilot's.
inline constexpr PromptTool ask_user_tools[] = {PromptTool::ask_user_question, PromptTool::ask_user};
// Antigravity asks through a question tool and a permission tool of its own.
inline constexpr PromptTool antigravity_prompt_tools[] = {PromptTool::ask_question,
                                                          PromptTool::ask_permission};

// Exact squashed key; none for any other tool.
std::optional<PromptTool> prompt_tool(std::string_view key);

bool is_tool(std::string_view key, PromptTool tool);
bool in_set(PromptToolSet set, std::string_view key);

}  // namespace tamboa::live
