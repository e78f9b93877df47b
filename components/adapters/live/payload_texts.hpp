#pragma once
// Short texts cut out of a payload for rows, cards and hook log lines.
#include "platform/json_text.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace tamboa::live {

// Base name of the file a payload or tool input names; none unless it is 1 to
// 80 bytes with no separator, colon or control character.
std::optional<std::string> file_base_name(const json_text::Json& payload_or_input);

// First line of the tool input's plan that reads as a title (leading "#"
// dropped, no path), one line of at most 60 characters; empty when none.
std::string plan_title(const json_text::Json& payload);

// The question, title or header of an object as a single line of at most
// `n` characters; empty when none.
std::string question_text(const json_text::Json& object, std::size_t n);

// What a hook log line prints of a payload; every text is a log token.
struct PayloadLogFields {
  std::string event;  // as sent, not lower-cased
  std::string tool;
  std::string keys;  // top-level keys that are tokens, byte order, "," between
};
PayloadLogFields payload_log_fields(const json_text::Json& payload);

}  // namespace tamboa::live
