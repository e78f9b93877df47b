/*
 * Decodes in two passes: white space is first left out of a copy, then the copy is read four
 * characters at a time through a table built at compile time. Since blanks go first, a line break
 * may fall inside a group. A bad character discards the bytes decoded so far.
 */
#include "account/util/base64.hpp"

#include "platform/text.hpp"

#include <array>
#include <cstdint>

namespace tamboa::account::util {
namespace {

constexpr int no_digit = -1;

constexpr std::array<int, 256> make_digits() {
  std::array<int, 256> digits{};
  for (auto& d : digits) d = no_digit;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    // The cast keeps bytes from 0x80 up from turning into negative indexes where char is signed.
    digits[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  }
  return digits;
}

constexpr std::array<int, 256> digits = make_digits();

std::string without_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // next_char moves pos past a whole character, so a blank of several bytes is dropped in one
    // piece.
    if (!text::is_white_space(text::next_char(text, pos))) out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view input) {
  const std::string s = without_white_space(input);
  if (s.empty() || s.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(s.size() / 4 * 3);
  for (std::size_t at = 0; at < s.size(); at += 4) {
    const bool last = at + 4 == s.size();
    // How many of the group's characters are padding: 0, 1 (the fourth) or 2
    // (third and fourth); anything else is refused below.
    std::size_t pad = 0;
    if (last && s[at + 3] == '=') pad = s[at + 2] == '=' ? 2 : 1;
    // Four 6-bit values fill 24 bits, or three bytes: TWFu is 19, 22, 5, 46 and gives Man, while
    // TWE= has pad 1 and gives Ma.
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int value = 0;  // padding counts as zero bits
      if (i < 4 - pad) {
        value = digits[static_cast<unsigned char>(s[at + i])];
        if (value == no_digit) return std::nullopt;  // also a misplaced '='
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    out += static_cast<char>((group >> 16) & 0xff);
    if (pad < 2) out += static_cast<char>((group >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(group & 0xff);
  }
  return out;
}

}  // namespace tamboa::account::util
