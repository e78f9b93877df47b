/*
 * Decodes, repairs and cleans UTF-8 text that may be broken. next_char is the base: trimming,
 * counting, clipping, repair and rule cleaning walk the text with it, so they agree on where a
 * character ends. It moves forward by at least one byte, which is what ends their loops. trim and
 * clip_chars return views into the caller's text, which must outlive them, while the repair and
 * cleaning functions return new strings.
 */
#include "platform/text.hpp"

#include <cstdint>

namespace tamboa::text {

// The caller must make sure that pos is below s.size(), since the first byte is read unchecked. A
// broken sequence uses up its first byte only, and the next call tries again at the following one.
// For example, E4 B8 96 gives 4, then 0x138, then 0x4E16.
char32_t next_char(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = 0;
  char32_t c = 0;
  // The smallest value that needs this many bytes. C0 80 decodes to 0, below 0x80, and is refused
  // as an overlong form.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // Checked before the loop, which would otherwise read past the end of a sequence that is cut
  // short.
  if (pos + len > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The bits can fit the pattern and still give no scalar value: ED A0 80 decodes to D800, a
  // surrogate.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return c;
}

// Expects a scalar value and checks nothing. U+00E9 becomes C3 A9: E9 >> 6 is 3 and the low six
// bits are 29 in hex.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t pos = begin;
    if (!is_white_space(next_char(s, pos))) break;
    begin = pos;
  }
  // From the end: step back to the lead byte of the last character and strip
  // it only when it decodes as white space ending exactly there; a broken
  // tail is a character of its own and stays.
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t lead = end - 1;
    // A sequence has at most four bytes, so the step back ends there even in a long run of
    // continuation bytes.
    while (lead > begin && end - lead < 4 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) {
      --lead;
    }
    std::size_t pos = lead;
    const char32_t c = next_char(s, pos);
    // Without the test on pos, a space with stray bytes after it would be stripped together with
    // them.
    if (pos != end || !is_white_space(c)) break;
    end = lead;
  }
  return s.substr(begin, end - begin);
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool has_ascii_word(std::string_view s, std::string_view word) {
  if (word.empty()) return false;
  // The search resumes one byte further after a miss. In "xcurl curl" the match at 1 follows a
  // letter, and the one at 6 stands between a space and the end.
  for (std::size_t at = s.find(word); at != std::string_view::npos; at = s.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !is_ascii_alnum(s[at - 1])) && (end == s.size() || !is_ascii_alnum(s[end]))) {
      return true;
    }
  }
  return false;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) next_char(s, pos);
  return n;
}

std::string_view clip_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) next_char(s, pos);
  return s.substr(0, pos);
}

namespace {

// Bytes of the longest start of a well-formed sequence at `pos` (at least
// one): the "maximal subpart" that one U+FFFD replaces.
std::size_t maximal_subpart(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  // Four lead bytes narrow this range: E0 and F0 to shut out overlong forms, ED to shut out
  // surrogates, F4 to stay within U+10FFFF. With F4 90 the second byte is above 8F, so only the
  // lead is taken.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  std::size_t len = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t taken = 1;
  for (; taken < len && pos + taken < s.size(); ++taken) {
    const auto b = static_cast<unsigned char>(s[pos + taken]);
    const bool fits = taken == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!fits) break;
  }
  return taken;
}

}  // namespace

std::string valid_utf8(std::string_view s) {
  // Copy valid runs whole; each broken sequence becomes one U+FFFD.
  std::string out;
  out.reserve(s.size());
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    // A real U+FFFD in the text decodes to the same value but takes three bytes, so the step of
    // one byte tells a broken sequence apart.
    if (next_char(s, pos) == 0xFFFD && pos - start == 1 && static_cast<unsigned char>(s[start]) >= 0x80) {
      out.append(s.substr(run, start - run));
      append_utf8(out, 0xFFFD);
      // next_char moved by one byte only. For E2 82 41 this moves by two, so the pair gets one
      // replacement and 41 is kept with the next run.
      pos = start + maximal_subpart(s, start);
      run = pos;
    }
  }
  out.append(s.substr(run));
  return out;
}

std::optional<std::uint64_t> parse_decimal(std::string_view s, std::uint64_t max) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

// Both limits apply before trimming, so leading blanks use up room. Control characters use none
// and leave no gap: "a", a tab and "b" become "ab".
std::string cleaned_rule_text(std::string_view s, std::size_t max_chars, std::size_t max_bytes) {
  std::string kept;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < s.size() && chars < max_chars;) {
    const char32_t c = next_char(s, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    std::string encoded;
    append_utf8(encoded, c);
    // Stops instead of trying a shorter character, so the result stays an unbroken start. With 80
    // bytes, 26 characters of three bytes fit (78) and the 27th would make 81.
    if (kept.size() + encoded.size() > max_bytes) break;
    kept += encoded;
    ++chars;
  }
  std::string_view key = trim(kept);
  while (key.ends_with('?')) key.remove_suffix(1);
  // Removing the marks can bare a blank: "ls ?" becomes "ls " and then "ls". The copy is needed
  // because key points into the local string.
  return std::string(trim(key));
}

}  // namespace

std::string rule_key(std::string_view s) { return cleaned_rule_text(s, rule_key_chars, rule_key_bytes); }

std::string rule_text(std::string_view s) { return cleaned_rule_text(s, SIZE_MAX, SIZE_MAX); }

}  // namespace tamboa::text
