#pragma once
// The text form of ui.json: a strict reader that keeps members the program
// does not know, and the one pretty writer (two spaces per level, members of
// every object in ascending byte order of their keys, characters outside
// ASCII as they are), byte for byte what Python's
// json.dumps(doc, indent=2, sort_keys=True, ensure_ascii=False) gives.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tamboa::settings {

using Document = nlohmann::ordered_json;

// One JSON value with nothing but white space around it. None for empty
// text, a byte-order mark, broken UTF-8, a NUL byte, nesting deeper than the
// reader allows, or anything else that is not JSON.
std::optional<Document> parse_document(std::string_view text);

// No line feed after the last brace. Invalid UTF-8 in a string is written
// as U+FFFD; a number that is not finite is written as null.
std::string pretty_json(const Document& value);

// The shortest text that reads back to the same double, in Python's repr
// form: 120.0, 0.0001, 1e-05, 1e+16.
std::string float_text(double value);

}  // namespace tamboa::settings
