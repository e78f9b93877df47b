#pragma once
// Shapers for texts taken from hook payloads before they reach a row, a card
// or a log line. Lengths are in characters; broken UTF-8 comes out as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace tamboa::live {

// Runs of white space and control characters become one space, the ends are
// dropped, at most `n` characters are kept and the result never ends with a
// space. No ellipsis.
std::string one_line(std::string_view text, std::size_t n);

// Line breaks and other control characters become one space (unless the text
// so far is empty or already ends with white space); ordinary spaces are
// kept; at most `n` characters; trimmed.
std::string single_line(std::string_view text, std::size_t n);

// Words joined by single spaces, cut to 40 characters (a trailing space may
// remain).
std::string short_label(std::string_view text);

// Last component of a folder written with "/" or "\"; empty for a drive root
// or any component holding ":".
std::string project_name(std::string_view folder);

// A path is shown by its last component; other texts as they are, one line
// of at most 60 characters.
std::string display_path(std::string_view text);

// The first `n` characters of the text, or all of it when shorter; nothing
// marks the cut.
std::string clip_chars(std::string_view text, std::size_t n);

// The trimmed text when it is 1 to 64 characters of A-Z a-z 0-9 . _ -,
// otherwise "none". Payload values pass this before they are logged.
std::string log_token(std::string_view text);

}  // namespace tamboa::live
