/*
 * Cuts and flattens payload texts into short strings for display or logging. one_line, single_line
 * and short_label decode one character at a time and append it to a new UTF-8 string, so their
 * limits count characters, not bytes. display_path picks between project_name and the plain text,
 * then sends either through one_line. No state is kept between calls.
 */
#include "adapters/live/text_shapers.hpp"

#include "platform/text.hpp"

namespace tamboa::live {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_separator(char32_t c) { return c == '/' || c == '\\'; }

bool is_token_char(char c) {
  return text::is_ascii_alnum(c) || c == '.' || c == '_' || c == '-';
}

bool ends_with_white_space(std::string_view s) {
  if (s.empty()) return false;
  // Every character written here is valid UTF-8, so the last one starts at
  // the last byte that is not a continuation byte.
  std::size_t start = s.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  return text::is_white_space(text::next_char(s, pos));
}

}  // namespace

std::string one_line(std::string_view in, std::size_t n) {
  std::string out;
  std::size_t count = 0;
  bool pending_space = false;
  // next_char moves `pos` on, so the loop header has no step of its own.
  for (std::size_t pos = 0; pos < in.size() && count < n;) {
    const char32_t c = text::next_char(in, pos);
    if (is_control(c) || text::is_white_space(c)) {
      // Leading blanks leave this false, and a trailing run sets it without a later character to
      // write the space, so neither end gets one.
      pending_space = count > 0;
      continue;
    }
    if (pending_space) {
      // The space is only worth writing when the character after it fits too.
      if (count + 2 > n) break;
      out += ' ';
      ++count;
      pending_space = false;
    }
    text::append_utf8(out, c);
    ++count;
  }
  return out;
}

std::string single_line(std::string_view in, std::size_t n) {
  std::string out;
  std::size_t count = 0;
  bool in_run = false;
  for (std::size_t pos = 0; pos < in.size() && count < n;) {
    const char32_t c = text::next_char(in, pos);
    if (is_control(c)) {
      // The space counts towards `n`. "a \n\nb" becomes "a b", because the text before the break
      // already ends with a space.
      if (!in_run && !out.empty() && !ends_with_white_space(out)) {
        out += ' ';
        ++count;
      }
      in_run = true;
      continue;
    }
    in_run = false;
    text::append_utf8(out, c);
    ++count;
  }
  return std::string(text::trim(out));
}

std::string short_label(std::string_view in) {
  std::string joined;
  bool in_word = false;
  bool need_space = false;
  for (std::size_t pos = 0; pos < in.size();) {
    const char32_t c = text::next_char(in, pos);
    if (text::is_white_space(c)) {
      if (in_word) need_space = true;
      in_word = false;
      continue;
    }
    if (need_space) joined += ' ';
    need_space = false;
    in_word = true;
    text::append_utf8(joined, c);
  }
  return std::string(text::clip_chars(joined, 40));
}

std::string project_name(std::string_view folder) {
  std::string_view s = text::trim(folder);
  while (!s.empty() && is_separator(s.back())) s.remove_suffix(1);
  // Trailing separators are gone by now: "C:\work\app\" gives "app", while "C:\" has shrunk to
  // "C:" and is refused for its colon.
  const auto cut = s.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? s : s.substr(cut + 1);
  if (last.empty() || last.find(':') != std::string_view::npos) return {};
  return text::valid_utf8(last);
}

std::string display_path(std::string_view in) {
  const std::string_view s = text::trim(in);
  if (s.empty()) return {};
  bool is_path = is_separator(static_cast<unsigned char>(s.front()));
  // A colon as the second character marks a drive path. Decoding rather than indexing keeps this
  // right when the first character takes several bytes.
  if (!is_path) {
    std::size_t pos = 0;
    text::next_char(s, pos);
    is_path = pos < s.size() && text::next_char(s, pos) == ':';
  }
  return one_line(is_path ? project_name(s) : std::string(s), 60);
}

std::string log_token(std::string_view in) {
  const std::string_view s = text::trim(in);
  // Bytes can stand for characters here, since the loop below accepts ASCII alone.
  if (s.empty() || s.size() > 64) return "none";
  for (const char c : s) {
    if (!is_token_char(c)) return "none";
  }
  return std::string(s);
}

std::string clip_chars(std::string_view text, std::size_t n) {
  return std::string(text::clip_chars(text, n));
}

}  // namespace tamboa::live
