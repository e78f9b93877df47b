/*
 * Prepares text for the log in two separate steps. collapse_whitespace filters free text word by
 * word, and finish_line makes one stamped line out of whatever it is given. finish_line does no
 * filtering, so free text must go through collapse_whitespace first.
 */
#include "bridge/diag/log_text.hpp"

#include "adapters/live/timestamps.hpp"

#include <array>
#include <chrono>
#include <cstdio>

#include "platform/text.hpp"

namespace tamboa::diag {
namespace {

constexpr std::size_t max_word_chars = 80;
constexpr std::string_view redacted = "page redacted";
constexpr std::array<std::string_view, 2> kept_prefixes = {"view=", "paint="};

// Length and control characters are tested for each word, even with a kept prefix; the prefix only
// excuses separators. So "view=a/b" stays and "a/b" goes.
bool word_is_safe(std::string_view word) {
  bool has_separator = false;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < word.size();) {
    // next_char moves pos forward, which is why the loop has no step of its own. The limit counts
    // characters, not bytes.
    const char32_t c = text::next_char(word, pos);
    if (++chars > max_word_chars || text::is_control(c)) return false;
    if (c == '/' || c == ':' || c == '\\') has_separator = true;
  }
  if (!has_separator) return true;
  for (auto prefix : kept_prefixes) {
    if (word.starts_with(prefix)) return true;
  }
  return false;
}

// Bytes 4 and 7 are "-" and byte 10 is "T": the caller stamped it already.
bool starts_with_timestamp(std::string_view s) {
  // Twenty characters is the length of a stamp without milliseconds, such as 2024-01-02T03:04:05Z.
  // Only the separators are tested, not the digits.
  return s.size() >= 20 && s[4] == '-' && s[7] == '-' && s[10] == 'T';
}

}  // namespace

std::string format_timestamp(std::int64_t unix_ms) {
  namespace chr = std::chrono;
  // Calendar arithmetic only: the C library's time conversions would read
  // the zone files first, on every process's first line.
  const chr::sys_time<chr::milliseconds> at{chr::milliseconds(unix_ms)};
  // Rounds down rather than towards zero, so times before 1970 work: -1 ms gives
  // 1969-12-31T23:59:59.999Z.
  const auto day = chr::floor<chr::days>(at);
  const chr::year_month_day date{day};
  const chr::hh_mm_ss time{chr::floor<chr::milliseconds>(at - day)};
  if (!date.ok()) return "0000-00-00T00:00:00.000Z";
  const int year = static_cast<int>(date.year());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", year, static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return buf;
}

std::string timestamp() {
  return format_timestamp(static_cast<std::int64_t>(live::now_ms()));
}

std::string escape_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  std::size_t word_start = 0;
  auto take_word = [&](std::size_t end) {
    const std::string_view word = text.substr(word_start, end - word_start);
    // A dropped word leaves no gap, since the blank is added only before a kept word: "ok /a/b
    // done" becomes "ok done". Runs of white space yield empty words, which end here too.
    if (word.empty() || !word_is_safe(word)) return;
    if (!out.empty()) out += ' ';
    out += word;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    if (text::is_white_space(text::next_char(text, pos))) {
      take_word(at);
      word_start = pos;
    }
  }
  // The last word has no white space after it, so the loop has not taken it yet.
  take_word(text.size());
  return out.empty() ? std::string(redacted) : out;
}

std::optional<std::string> finish_line(std::string_view text) {
  const std::string escaped = escape_line(text);
  // A view into escaped, which must stay alive until the line is built.
  const std::string_view trimmed = text::trim(escaped);
  if (trimmed.empty()) return std::nullopt;
  std::string line;
  if (starts_with_timestamp(trimmed)) {
    // An already stamped text keeps its outer blanks, while a newly stamped one is trimmed.
    line = escaped;
  } else {
    line = timestamp();
    line += ' ';
    line += trimmed;
  }
  line += '\n';
  return line;
}

}  // namespace tamboa::diag
