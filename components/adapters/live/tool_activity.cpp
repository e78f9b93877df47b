#include "adapters/live/tool_activity.hpp"

#include "adapters/live/tool_names.hpp"

#include <algorithm>

namespace tamboa::live {

std::string_view activity_word(ToolActivity activity) {
  switch (activity) {
    case ToolActivity::reading: return "reading";
    case ToolActivity::writing: return "writing";
    case ToolActivity::running: return "running";
  }
  return "running";
}

std::optional<ToolActivity> tool_activity(const json_text::Json& payload) {
  const std::string key = tool_key(payload);
  for (const auto& row : tool_activities) {
    if (row.tool_key == key) return row.activity;
  }
  return std::nullopt;
}

std::optional<std::string_view> tool_activity_state(const json_text::Json& payload) {
  const auto activity = tool_activity(payload);
  if (!activity) return std::nullopt;
  return activity_word(*activity);
}

bool payload_is_prompt_tool(const json_text::Json& payload) {
  const std::string key = tool_key(payload);
  return key == "askuserquestion" || key == "exitplanmode" || key == "askquestion";
}

LiveEvent tool_activity_event(std::string_view agent_key, const json_text::Json& payload, bool running) {
  const std::string_view state = running ? tool_activity_state(payload).value_or("running") : "error";
  return build_live_event(agent_key, payload, state, false);
}

}  // namespace tamboa::live
