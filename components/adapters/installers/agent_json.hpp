#pragma once
// The JSON text the installers write into agents' files: two-space
// indentation, members in the order the file had them (new members after
// them), one final line feed.
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

#include "adapters/installers/answer.hpp"

namespace tamboa::profile {

using Document = nlohmann::ordered_json;

// Never throws: broken UTF-8 inside a string is written as U+FFFD.
std::string json_file_text(const Document& document);

// One JSON value, or the reader's description of the fault followed by
// " at line <l> column <c>". An object that names a member twice is
// refused: writing it back would lose the earlier value.
installers::Answer<Document> parse_document(std::string_view text);

// The text after a UTF-8 byte-order mark, or the whole text.
std::string_view without_byte_order_mark(std::string_view text);

}  // namespace tamboa::profile
