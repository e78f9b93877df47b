/*
 * Turns the text of a reply head or a chunk line into a status, a chunked flag, a body length or a
 * chunk size, with no I/O and no state kept. Header questions go through for_each_header, which
 * hands over lower-cased names, while the status comes from the first line alone. The numbers all
 * end in parse_unsigned, so sign, digit and overflow rules are the same for each of them.
 */
#include "account/http/reply_head.hpp"

#include "adapters/text.hpp"

#include <limits>
#include <utility>
#include <string>

namespace tamboa::account::http {
namespace {

constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

// Letters are decoded whatever the base and then held against it: "a" becomes 10, which base 16
// takes and base 10 turns into -1.
int digit_value(char c, unsigned base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

// The whole text must be digits: a stray character, an empty text or a lone "+" gives none, never
// a partial number.
std::optional<std::uint64_t> parse_unsigned(std::string_view s, unsigned base, std::uint64_t limit) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : s) {
    const int d = digit_value(c, base);
    if (d < 0) return std::nullopt;
    // Tested before multiplying, so the value cannot wrap. With limit 65535 and base 10, 6553
    // followed by 5 passes (65530 / 10 = 6553) and gives 65535; followed by 6 it fails, as 65529 /
    // 10 is 6552.
    if (value > (limit - static_cast<std::uint64_t>(d)) / base) return std::nullopt;
    value = value * base + static_cast<std::uint64_t>(d);
  }
  return value;
}

// Calls `each(name, value)` for the head's header lines (after the status
// line); `each` returns true to stop.
template <typename Each>
void for_each_header(std::string_view head, Each&& each) {
  bool first = true;
  while (!head.empty()) {
    const auto end = head.find('\n');
    std::string_view line = head.substr(0, end);
    // A last line without a line feed is still handled; the head then becomes empty, which ends
    // the loop.
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The status line is dropped by position, so a colon in it never makes it a header.
    if (std::exchange(first, false)) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (each(text::ascii_lower(text::trim(line.substr(0, colon))), line.substr(colon + 1))) return;
  }
}

std::string_view first_line(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The words of a line split at Unicode white space.
std::optional<std::string_view> second_word(std::string_view line) {
  std::size_t pos = 0;
  int word = 0;
  while (pos < line.size()) {
    std::size_t next = pos;
    while (next < line.size()) {  // skip white space
      std::size_t after = next;
      // `next` moves on only after the character is accepted, so it stops at the start of the
      // first one that is not white space, even if characters span several bytes.
      if (!text::is_white_space(text::next_char(line, after))) break;
      next = after;
    }
    const std::size_t start = next;
    while (next < line.size()) {
      std::size_t after = next;
      if (text::is_white_space(text::next_char(line, after))) break;
      next = after;
    }
    // Only white space was left, so there is no further word.
    if (next == start) break;
    if (++word == 2) return line.substr(start, next - start);
    pos = next;
  }
  return std::nullopt;
}

}  // namespace

std::uint16_t reply_status(std::string_view head) {
  const auto word = second_word(first_line(head));
  if (!word) return 0;
  const auto value = parse_unsigned(*word, 10, std::numeric_limits<std::uint16_t>::max());
  return value ? static_cast<std::uint16_t>(*value) : 0;
}

bool is_chunked(std::string_view head) {
  bool found = false;
  for_each_header(head, [&](const std::string& name, std::string_view value) {
    // The walk stops at the first match, so a later header cannot reset the flag to false.
    found = name == "transfer-encoding" && text::ascii_lower(value).find("chunked") != std::string::npos;
    return found;
  });
  return found;
}

std::optional<std::uint64_t> content_length(std::string_view head) {
  std::optional<std::uint64_t> length;
  for_each_header(head, [&](const std::string& name, std::string_view value) {
    if (name == "content-length") length = parse_unsigned(text::trim(value), 10, max64);
    return length.has_value();
  });
  return length;
}

std::optional<std::uint64_t> chunk_size(std::string_view line) {
  // Without a ";" the whole line is taken. "1A;x=1" gives 26.
  return parse_unsigned(text::trim(line.substr(0, line.find(';'))), 16, max64);
}

}  // namespace tamboa::account::http
