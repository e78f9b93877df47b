#pragma once
// Text helpers every layer shares. Payload text is UTF-8 that may
// be broken; nothing here throws, and a byte that is not part of a valid
// sequence counts as one character of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::text {

// Decodes the scalar value at `pos` and advances `pos`; an invalid byte
// yields U+FFFD and advances by one.
char32_t next_char(std::string_view s, std::size_t& pos);

void append_utf8(std::string& out, char32_t c);

// Unicode White_Space, the set the standard trim uses.
bool is_white_space(char32_t c);

// A control character: below 32, or 127 to 159.
bool is_control(char32_t c);

std::string_view trim(std::string_view s);
bool is_blank(std::string_view s);

// A-Z to a-z only; every other byte kept.
std::string ascii_lower(std::string_view s);
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii_alnum(char c);

// Whether `word` stands in `s` as a whole word, a word being a maximal run
// of ASCII letters and digits: "x-curl" holds curl, "curlx" does not.
bool has_ascii_word(std::string_view s, std::string_view word);

// Length in Unicode scalar values.
std::size_t char_count(std::string_view s);

// The first `n` characters, never cutting a sequence in two.
std::string_view clip_chars(std::string_view s, std::size_t n);

// Invalid sequences replaced by U+FFFD, so the text is safe to write as JSON.
std::string valid_utf8(std::string_view s);

// The text an always-allowed command rule is stored and matched as:
// control characters dropped, at most 80 characters and at most 80 bytes
// (whole characters only), trimmed, trailing "?" removed, trimmed again.
// Settings and the bridge share it, so a stored rule always meets its key.
inline constexpr std::size_t rule_key_chars = 80;
inline constexpr std::size_t rule_key_bytes = 80;
std::string rule_key(std::string_view s);

// The same cleaning with nothing cut: the text a rule key is the start of.
std::string rule_text(std::string_view s);

// Decimal digits with at most one leading "+", worth at most `max`; nothing
// for anything else (empty, a blank, a sign alone, a fraction).
std::optional<std::uint64_t> parse_decimal(std::string_view s, std::uint64_t max = UINT64_MAX);

}  // namespace tamboa::text
