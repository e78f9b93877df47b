/*
 * Maps an agent name to its canonical key, trying the keys themselves first and the longer aliases
 * second.
 */
#include "desktop/native/settings/agent_row.hpp"

#include <string>

#include "adapters/text.hpp"

namespace tamboa::connect {
namespace {

constexpr std::string_view agent_keys[] = {
    "claude", "codex", "cursor", "windsurf", "copilot", "gemini", "cline", "trae",
    "grok", "antigravity", "kilo", "opencode", "factory", "amp", "qwen", "qoder",
    "codebuddy", "devin", "kimi", "kiro", "mistral", "pi", "hermes",
};
static_assert(std::size(agent_keys) == 23);

struct AliasRow {
  std::string_view alias;
  std::string_view key;
};
// Matched against lower-cased text, so an alias written here with a capital would not be found.
constexpr AliasRow agent_aliases[] = {
    {"claude code", "claude"}, {"grok cli", "grok"}, {"copilot cli", "copilot"},
    {"gemini cli", "gemini"},  {"kilo code", "kilo"},
};

}  // namespace

std::optional<std::string_view> agent_row(std::string_view agent) {
  const std::string id = text::ascii_lower(text::trim(agent));
  if (id.empty()) return std::nullopt;
  for (std::string_view key : agent_keys) {
    // The view points into the constant table, not into the local `id`, so it stays valid after
    // the return.
    if (key == id) return key;
  }
  for (const auto& row : agent_aliases) {
    if (row.alias == id) return row.key;
  }
  return std::nullopt;
}

}  // namespace tamboa::connect
