/*
 * Finds the state a tool call gives its session row by looking up its squashed name in
 * tool_activities. tool_activity_event passes that state on to build_live_event: a call that ran
 * shows as running when the table lacks its tool, and a refused one is an error without any
 * lookup.
 */
#include "adapters/live/tool_activity.hpp"

#include "adapters/live/prompt_tools.hpp"
#include "adapters/live/tool_names.hpp"

#include <algorithm>

namespace tamboa::live {

SessionState activity_state(ToolActivity activity) {
  switch (activity) {
    case ToolActivity::reading: return SessionState::reading;
    case ToolActivity::writing: return SessionState::writing;
    case ToolActivity::running: return SessionState::running;
  }
  return SessionState::running;
}

std::optional<ToolActivity> tool_activity(const json_text::Json& payload) {
  const std::string key = tool_key(payload);
  for (const auto& row : tool_activities) {
    // The comparison is exact, so a table key with a capital or a separator would never match.
    if (row.tool_key == key) return row.activity;
  }
  return std::nullopt;
}

std::optional<SessionState> tool_activity_state(const json_text::Json& payload) {
  const auto activity = tool_activity(payload);
  if (!activity) return std::nullopt;
  return activity_state(*activity);
}

bool payload_is_prompt_tool(const json_text::Json& payload) {
  return in_set(prompt_tools, tool_key(payload));
}

LiveEvent tool_activity_event(std::string_view agent_key, const json_text::Json& payload, bool running) {
  const SessionState state =
      running ? tool_activity_state(payload).value_or(SessionState::running) : SessionState::error;
  return build_live_event(agent_key, payload, state, false);
}

}  // namespace tamboa::live
