/*
 * Turns text that may name an agent into the id from a fixed lower-case table, trying the ids
 * first and then a table of aliases, and hands out the id table, with its display names, in stored
 * order.
 */
#include "adapters/installers/agent_names.hpp"

#include <array>

#include "platform/text.hpp"

namespace tamboa::connect {
namespace {

constexpr std::array<AgentRow, 23> rows = {{
    {"claude", "Claude Code"},   {"codex", "Codex"},         {"cursor", "Cursor"},
    {"windsurf", "Windsurf"},    {"copilot", "Copilot"},     {"gemini", "Gemini"},
    {"cline", "Cline"},          {"trae", "Trae"},           {"grok", "Grok"},
    {"antigravity", "Antigravity"}, {"kilo", "Kilo"},        {"opencode", "OpenCode"},
    {"factory", "Factory Droid"}, {"amp", "Amp"},            {"qwen", "Qwen Code"},
    {"qoder", "Qoder"},          {"codebuddy", "CodeBuddy"}, {"devin", "Devin CLI"},
    {"kimi", "Kimi Code"},       {"kiro", "Kiro CLI"},       {"mistral", "Mistral Vibe"},
    {"pi", "Pi"},                {"hermes", "Hermes"},
}};

struct Alias {
  std::string_view alias;
  std::string_view id;
};
// Keys here must be lower case and trimmed, since agent_row compares them with text already in
// that form.
constexpr std::array<Alias, 5> aliases = {{
    {"claude code", "claude"},
    {"gemini cli", "gemini"},
    {"grok cli", "grok"},
    {"copilot cli", "copilot"},
    {"kilo code", "kilo"},
}};

}  // namespace

std::span<const AgentRow> agent_rows() { return rows; }

std::optional<std::string> agent_row(std::string_view id) {
  // " Claude Code " becomes "claude code", matches no id, and yields "claude" through the aliases.
  const std::string key = text::ascii_lower(text::trim(id));
  if (key.empty()) return std::nullopt;
  for (const auto& row : rows) {
    if (row.id == key) return std::string(row.id);
  }
  for (const auto& alias : aliases) {
    if (alias.alias == key) return std::string(alias.id);
  }
  return std::nullopt;
}

}  // namespace tamboa::connect
