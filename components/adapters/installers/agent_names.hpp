#pragma once
// The agents the program names to the user, in the order the agents
// overview lists them, and the lookup that turns an id or one of five
// spelled-out aliases into the table's id.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamboa::connect {

struct AgentRow {
  std::string_view id;
  std::string_view display_name;
};

// The 23 rows in order ("trae" is one, though no agent kind).
std::span<const AgentRow> agent_rows();

// The canonical id for an id or alias (trimmed, ASCII case ignored);
// nothing for any other text.
std::optional<std::string> agent_row(std::string_view id);

}  // namespace tamboa::connect
