#pragma once
// The preview of a change: a line diff of a file's old and new text, and
// the digest the apply compares so that it writes only what the user saw.
#include <string>
#include <string_view>

namespace tamboa::profile {

// "No changes." and a line feed for equal texts; else "--- <path>",
// "+++ <path>" and every line marked " ", "-" or "+" (longest common
// subsequence, a removal before an addition on a tie), ending in a line
// feed. Lines end at a line feed; a carriage return before it is dropped.
std::string line_diff(std::string_view old_text, std::string_view new_text, std::string_view path);

// SHA-256 of the diff's bytes, 64 lower-case hexadecimal digits.
std::string diff_hash(std::string_view diff);

}  // namespace tamboa::profile
