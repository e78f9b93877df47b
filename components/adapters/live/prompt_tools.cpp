/*
 * Finds a squashed tool key in the table by exact comparison, so the caller squashes it first; a
 * key without a row belongs to no set.
 */
#include "adapters/live/prompt_tools.hpp"

#include <algorithm>

namespace tamboa::live {

std::optional<PromptTool> prompt_tool(std::string_view key) {
  for (const auto& row : prompt_tool_rows) {
    if (row.key == key) return row.tool;
  }
  return std::nullopt;
}

bool is_tool(std::string_view key, PromptTool tool) { return key == prompt_tool_key(tool); }

bool in_set(PromptToolSet set, std::string_view key) {
  const auto tool = prompt_tool(key);
  return tool && std::find(set.begin(), set.end(), *tool) != set.end();
}

}  // namespace tamboa::live
