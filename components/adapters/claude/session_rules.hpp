#pragma once
// The per-session allow rules an allow-for-this-session answer creates, and
// how a later command is matched against them.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_text.hpp"

namespace tamboa::decision {

struct SessionRule {
  std::string tool;
  std::string content;

  bool operator==(const SessionRule&) const = default;
};

// The allow suggestions that add rules, moved to the session destination.
std::vector<json_text::Json> session_allow_rule(std::span<const json_text::Json> suggestions);

// The suggestions' rules, the whole command, then for Bash and PowerShell
// each segment's first words followed by " *"; no pair twice.
std::vector<SessionRule> always_allow_rule(std::string_view tool, std::string_view command,
                                           std::span<const json_text::Json> suggestions);

// The trimmed segments of a compound command line. No value when a segment
// between separators is empty; an empty list for a blank command.
std::optional<std::vector<std::string>> command_words(std::string_view command);

// "npm run:*" becomes "npm run *".
std::string normalise_rule(std::string_view rule);

// Exact, prefix ("words *") or wildcard match of a trimmed text. A "*" never
// stands for text that chains, pipes, redirects or substitutes a command.
bool rule_matches(std::string_view rule, std::string_view text);

}  // namespace tamboa::decision
