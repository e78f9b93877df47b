#pragma once
// The text side of logging: timestamps, one-line escaping and the filter
// that keeps paths and tokens out of free texts before they are logged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::diag {

// UTC now as YYYY-MM-DDTHH:MM:SS.mmmZ.
std::string timestamp();

// The same form for a moment given in Unix milliseconds; the year has at
// least four digits.
std::string format_timestamp(std::int64_t unix_ms);

// Every CR and every LF becomes one blank.
std::string escape_line(std::string_view text);

// Words of at most 80 characters, without control characters and without
// "/", ":" or "\" (unless they begin "view=" or "paint="), joined by single
// blanks; "page redacted" when none is left.
std::string collapse_whitespace(std::string_view text);

// The finished log line for a caller's text, "\n" included: escaped, and
// timestamped unless it already begins with a timestamp. Nothing for a text
// that is blank.
std::optional<std::string> finish_line(std::string_view text);

}  // namespace tamboa::diag
