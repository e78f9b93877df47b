#pragma once
// Title and detail line of a card for a tool call in any command agent's
// payload, and the lookups they use.
#include "platform/json_text.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::command {

// At most 80 characters kept; a longer text gets "…" after its first 80.
std::string clip80(std::string_view text);

// The first of the keys whose top-level member is a non-blank string,
// trimmed. Nested objects are not searched.
std::optional<std::string> top_text(const json_text::Json& payload,
                                    const std::array<std::string_view, 3>& keys);

struct CardText {
  std::string title;
  std::string detail;
  // The title with its command or file name not cut: what an always-allow
  // rule for this call holds for.
  std::string whole_title;
  // A run's command, uncut; empty for other calls.
  std::string command;
  bool operator==(const CardText&) const = default;
};

// Title ("Run {x}?", "Edit {x}?", "Use MCP tool {name}?", ...) and detail
// line of a tool call in any command agent's payload.
CardText command_summary(const json_text::Json& payload);

}  // namespace tamboa::command
