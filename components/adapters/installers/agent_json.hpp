#pragma once
// The JSON text the installers write into agents' files: two-space
// indentation, members in the order the file had them (new members after
// them), one final line feed.
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tamboa::profile {

using Document = nlohmann::ordered_json;

// Never throws: broken UTF-8 inside a string is written as U+FFFD.
std::string json_file_text(const Document& document);

}  // namespace tamboa::profile
