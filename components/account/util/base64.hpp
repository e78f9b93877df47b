#pragma once
// Strict standard base64 (the RFC 4648 alphabet with "=" padding), the
// form minisign keys and signatures use.
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::account::util {

// The decoded bytes, or none. Unicode white space anywhere is ignored;
// what remains must be whole groups of four, with "=" only at the end of
// the last group. Leftover bits of a padded group are not checked.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace tamboa::account::util
