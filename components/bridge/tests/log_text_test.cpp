/*
 * Tests the text steps behind a log line: forming the UTC timestamp, flattening line breaks,
 * finishing a line with its stamp and line feed, and reducing free text to words that may be
 * logged. Except for the current time, which is matched by shape, each result is compared with
 * exact text.
 */
#include "bridge/diag/log_text.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tamboa {
namespace {

TEST(Timestamp, HasTheFixedUtcForm) {
  const std::pair<std::int64_t, std::string> rows[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1700000000123, "2023-11-14T22:13:20.123Z"},
      {951782400005, "2000-02-29T00:00:00.005Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {253402300800000, "10000-01-01T00:00:00.000Z"},  // years past 9999 keep every digit
  };
  for (const auto& [ms, want] : rows) EXPECT_EQ(diag::format_timestamp(ms), want) << ms;
  const std::string now = diag::timestamp();
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << now;
}

TEST(EscapeLine, EveryLineBreakBecomesOneBlank) {
  // The carriage return and the line feed are replaced one by one, so "\r\n" leaves two blanks.
  EXPECT_EQ(diag::escape_line("a\r\nb\nc\rd"), "a  b c d");
  EXPECT_EQ(diag::escape_line("\t plain \t"), "\t plain \t");
}

TEST(FinishLine, StampsTrimsAndKeepsCallersTimestamp) {
  const std::string stamped = "2024-05-06T07:08:09.010Z hook done";
  // Text that already opens with a stamp is kept as it is, blanks included, and gains only the
  // line feed. Text with nothing but blanks or line breaks yields no line at all.
  const std::pair<std::string, std::optional<std::string>> kept[] = {
      {stamped, stamped + "\n"},
      {"  " + stamped + "\t", "  " + stamped + "\t\n"},  // its own blanks stay
      {"2024-05-06T07:08:09.", "2024-05-06T07:08:09.\n"},  // 20 bytes is enough
      {"   ", std::nullopt},
      {"\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [in, want] : kept) EXPECT_EQ(diag::finish_line(in), want) << in;

  const std::regex stamp_then(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (.*)\n)");
  // Without a recognised stamp the text is trimmed and gets a new one in front. The slashes in the
  // last date break the expected form, so that text ends up behind a fresh stamp.
  const std::pair<std::string, std::string> stamped_now[] = {
      {"  hello\r\nworld  ", "hello  world"},
      {"2024-05-06T07:08:0", "2024-05-06T07:08:0"},  // 19 bytes: too short to be a stamp
      {"2024/05/06T07:08:09.010Z x", "2024/05/06T07:08:09.010Z x"},
  };
  for (const auto& [in, text] : stamped_now) {
    const auto line = diag::finish_line(in);
    ASSERT_TRUE(line) << in;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*line, m, stamp_then)) << *line;
    // Group 1 is what follows the new stamp, which cannot be compared itself because it depends on
    // the clock.
    EXPECT_EQ(m[1], text);
  }
}

TEST(CollapseWhitespace, KeepsOnlySafeWords) {
  const std::string word80(80, 'w');
  const std::string e80 = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "\u00e9";
    return s;
  }();
  // Words are dropped whole, never cut: those with a slash or a colon, those over 80 characters,
  // and those holding a control character. The prefixes "view=" and "paint=" exempt a word from
  // the slash and colon rule, but "viewer=" does not. When no word is left, a fixed text stands
  // in, so the result is not empty.
  const std::pair<std::string, std::string> rows[] = {
      {"  hello \t\n world\u3000again ", "hello world again"},
      {"opened C:\\Users\\me\\secret.txt now", "opened now"},
      {"see /home/me/project", "see"},
      {"go https://example.com/x", "go"},
      {"time 12:30", "time"},
      {"view=/settings paint=12:3 viewer=/x", "view=/settings paint=12:3"},
      {word80 + " " + word80 + "w", word80},           // 81 characters is too long
      {e80 + " " + e80 + "\u00e9", e80},                // counted in characters, not bytes
      {"ok a\x01" "b c\x7f" "d e\u0080f g\u009fh", "ok"},  // control characters
      {"tab\u0085split", "tab split"},                  // NEL separates words
      {"C:\\x /y z:", "page redacted"},
      {"", "page redacted"},
      {"   ", "page redacted"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(diag::collapse_whitespace(in), want) << in;
}

}  // namespace
}  // namespace tamboa
