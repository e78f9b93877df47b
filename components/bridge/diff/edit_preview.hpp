#pragma once
// The short preview of a file change that a permission card shows: a few
// numbered lines, "-" removed, "+" added, one line of context around the
// changed block. Built from whatever edit pairs the tool input holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_text.hpp"

namespace tamboa {

// One row of a card's edit preview. `n` may be absent on cards built
// elsewhere; rows built here always carry one.
struct CardDiffLine {
  std::optional<std::uint32_t> n;
  std::string op;  // " " context, "-" removed, "+" added
  std::string text;
  bool operator==(const CardDiffLine&) const = default;
};

namespace diff {

inline constexpr std::size_t max_preview_lines = 8;
inline constexpr std::size_t max_line_chars = 120;

struct EditPair {
  std::string old_text;
  std::string new_text;
  bool operator==(const EditPair&) const = default;
};

// Text of the first key whose value is a JSON string; other values are skipped.
std::optional<std::string> text_field(const json_text::Json& value,
                                      std::span<const std::string_view> keys);

// Appends the object's own pair, then those of its `edits` array, depth first.
void edit_pairs(const json_text::Json& value, std::vector<EditPair>& into);

// Lines without their line ends; a final line feed opens no further line.
std::vector<std::string> render_lines(std::string_view text);

// At most `max_preview_lines` rows of at most `max_line_chars` characters.
std::vector<CardDiffLine> edit_preview(std::string_view tool_name,
                                       const json_text::Json& tool_input);

}  // namespace diff
}  // namespace tamboa
