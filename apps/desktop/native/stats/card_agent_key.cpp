/*
 * Maps the many spellings of an agent's name to the one key its statistics are counted under. The
 * strict lookup folds the text and searches a fixed table; the wider one tries that first, then
 * asks the command agents' alias list and sends the id it gets through the strict lookup again.
 * Either way a key comes from the table or there is none.
 */
#include "desktop/native/stats/card_agent_key.hpp"

#include "adapters/agent_vocabulary.hpp"
#include "platform/text.hpp"

namespace tamboa::stats {
namespace {

struct KeyRow {
  std::string_view id;
  std::string_view key;
};

// The ids must be written as folding leaves them, in lower case with "-", or they could not match.
constexpr KeyRow key_rows[] = {
    {"claude", "claude-code"},   {"claude-code", "claude-code"}, {"gemini", "gemini-cli"},
    {"gemini-cli", "gemini-cli"}, {"grok", "grok-cli"},          {"grok-cli", "grok-cli"},
    {"codex", "codex"},          {"cursor", "cursor"},           {"copilot", "copilot"},
    {"vscode", "vscode"},        {"windsurf", "windsurf"},       {"antigravity", "antigravity"},
    {"cline", "cline"},          {"opencode", "opencode"},       {"kilo", "kilo"},
};

constexpr std::size_t max_id_bytes = 64;

}  // namespace

std::optional<std::string> card_agent_key(std::string_view id) {
  if (id.find_first_of("/:@\\") != std::string_view::npos) return std::nullopt;
  if (id.size() > max_id_bytes) return std::nullopt;
  // " Claude_Code " becomes "claude_code" here and "claude-code" after the loop, which the table
  // holds.
  std::string folded = text::ascii_lower(text::trim(id));
  if (folded.empty()) return std::nullopt;
  for (char& c : folded) {
    if (c == ' ' || c == '_') c = '-';
  }
  for (const auto& row : key_rows) {
    if (row.id == folded) return std::string(row.key);
  }
  return std::nullopt;
}

std::optional<std::string> span_agent_key(std::string_view card_agent) {
  if (auto key = card_agent_key(card_agent)) return key;
  // What the key itself refuses before trimming stays refused.
  if (card_agent.size() > max_id_bytes || card_agent.find_first_of("/:@\\") != std::string_view::npos) {
    return std::nullopt;
  }
  // Reached only when the table does not know the text; `other` means that the alias list does not
  // know it either.
  const CommandAgent agent = command::agent_from_alias(card_agent);
  if (agent == CommandAgent::other) return std::nullopt;
  return card_agent_key(command::agent_id(agent));
}

}  // namespace tamboa::stats
