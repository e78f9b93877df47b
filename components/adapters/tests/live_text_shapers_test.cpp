/*
 * Checks the functions that cut free text, paths and hook payload fields down to short strings for
 * display or logging. The first group works on plain strings and differs in how white space,
 * length and unusable input are treated. The second group picks a field out of a JSON payload and
 * then applies similar shaping. Input that cannot be used gives an empty string, nullopt or the
 * word "none", depending on the function, and callers have to tell these apart.
 */
#include "adapters/live/payload_texts.hpp"
#include "tests/support/json_fixture.hpp"
#include "adapters/live/text_shapers.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tamboa::live {
namespace {

using json_text::Json;

using test_json::payload;

// Shared by the one_line and single_line tables. The limit n counts characters, not bytes: with n
// = 3, the accented letter, the ideograph and the emoji fit although they take 2 + 3 + 4 = 9
// bytes.
struct ShapeRow {
  std::string in;
  std::size_t n;
  std::string out;
};

TEST(LiveTextShapers, OneLine) {
  // Runs of white space and control characters shrink to one space, with none at either end. Some
  // literals are split before "b" because b is a hex digit and would otherwise be read as part of
  // the \x escape.
  const ShapeRow rows[] = {
      {"ab cd", 3, "ab"},  // a space is written only when a character follows it
      {"ab cd", 4, "ab c"},
      {"ab cd", 5, "ab cd"},
      {"  a\t\n\r b\u00a0\u2028c  ", 20, "a b c"},
      {"a\x01\x7f\xc2\x85\xc2\x9f" "b", 10, "a b"},  // C0, DEL and C1 controls
      {"\u00e9\u4e16\U0001F600x", 3, "\u00e9\u4e16\U0001F600"},
      {"a\xff" "b", 10, "a\ufffd" "b"},
      {"   ", 10, ""},
      {"abc", 0, ""},
      {"a b", 2, "a"},
  };
  for (const auto& row : rows) EXPECT_EQ(one_line(row.in, row.n), row.out) << row.in << " " << row.n;
}

TEST(LiveTextShapers, SingleLine) {
  // In contrast to one_line, runs of ordinary spaces survive; breaks, tabs and controls turn into
  // a space unless the text already ends in white space. For "ab cd" with limit 3 the cut gives
  // "ab " and the trim then gives "ab".
  const ShapeRow rows[] = {
      {" a \n b ", 50, "a  b"},  // spaces are copied, the break adds none after one
      {"a\n\r\nb", 50, "a b"},
      {"a\tb", 50, "a b"},
      {"\n\na", 50, "a"},
      {"a\u00a0\nb", 50, "a\u00a0b"},  // already ends with white space
      {"a   b", 50, "a   b"},
      {"abcdef", 3, "abc"},
      {"ab \n", 50, "ab"},
      {"a\x7f\xc2\x80z", 50, "a z"},
      {"ab cd", 3, "ab"},  // cut then trimmed
  };
  for (const auto& row : rows) EXPECT_EQ(single_line(row.in, row.n), row.out) << row.in;
}

TEST(LiveTextShapers, ShortLabel) {
  EXPECT_EQ(short_label("  run   the\ttests\u3000now "), "run the tests now");
  EXPECT_EQ(short_label(""), "");
  // 39 letters and the space make exactly 40 characters, the limit. The result is not trimmed
  // after the cut, unlike that of single_line.
  const std::string words = std::string(39, 'a') + " bbb";
  EXPECT_EQ(short_label(words), std::string(39, 'a') + " ");  // the cut may keep the space
  EXPECT_EQ(short_label(std::string(50, 'x')), std::string(40, 'x'));
}

// Both slash kinds separate parts, and trailing ones are skipped, so "/w/d///\" still gives "d". A
// last part holding a colon yields an empty name, which covers bare drives as well as "/a/b:c".
TEST(LiveTextShapers, ProjectName) {
  const std::pair<const char*, const char*> rows[] = {
      {"/w/d/", "d"},           {"/w/d", "d"},           {"C:\\Users\\me\\proj\\", "proj"},
      {"C:\\Users\\me/mixed", "mixed"}, {"  /w/spaced  ", "spaced"}, {"proj", "proj"},
      {"C:", ""},               {"C:\\", ""},            {"/a/b:c", ""},
      {"/", ""},                {"\\\\", ""},            {"", ""},
      {"   ", ""},              {"/w/d///\\", "d"},      {"/w/na me", "na me"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(project_name(in), out) << in;
}

// Absolute paths shrink to their last part, while relative paths and patterns stay whole up to 60
// characters. In the accented row the colon is the second character but the third byte; a
// byte-based drive test would miss it and keep the whole text.
TEST(LiveTextShapers, DisplayPath) {
  const std::pair<std::string, std::string> rows[] = {
      {"/home/u/src/main.rs", "main.rs"},
      {"\\\\server\\share\\f.txt", "f.txt"},
      {"C:\\w\\x.cpp", "x.cpp"},
      {"c:relative", ""},  // a drive form holding ":" in its last part
      {"src/lib/a.rs", "src/lib/a.rs"},
      {"  **/*.ts  ", "**/*.ts"},
      {"", ""},
      {"/", ""},
      {"\u00e9:x/y", "y"},  // second character, not second byte
      {std::string(70, 'a'), std::string(60, 'a')},
      {"a\nb", "a b"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(display_path(in), out) << in;
}

// A token passes whole or is replaced by "none"; nothing is cut or cleaned inside it. After
// trimming it must have 1 to 64 characters, and blanks, slashes and non-ASCII letters refuse it.
TEST(LiveTextShapers, LogToken) {
  const std::pair<std::string, std::string> rows[] = {
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), "none"},
      {"a b", "none"},
      {"a/b", "none"},
      {"", "none"},
      {"  PreToolUse ", "PreToolUse"},
      {"mcp__srv.tool-1", "mcp__srv.tool-1"},
      {"\u00e9", "none"},
      {"a\nb", "none"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(log_token(in), out) << in;
}

TEST(LivePayloadTexts, FileBaseName) {
  // A name of 81 characters is refused rather than cut, while 80 still passes.
  const std::string long_name = "{\"path\":\"/x/" + std::string(81, 'n') + "\"}";
  const std::string just_80 = "{\"path\":\"/x/" + std::string(80, 'n') + "\"}";
  // A blank file_path does not stop the search, so path is used next. A trailing slash gives
  // nullopt here, although project_name would skip it and return the part before.
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {R"({"file_path":"/a/b/c.txt"})", "c.txt"},
      {R"({"path":"C:\\w\\main.rs","file_path":" "})", "main.rs"},
      {R"({"filePath":"x/y.md","path":"z.md"})", "z.md"},  // path comes before filePath here
      {R"({"target_file":"dir/ name.txt "})", "name.txt"},
      {R"({"file_path":"/a/b/"})", std::nullopt},
      {R"({"file_path":"C:"})", std::nullopt},
      {R"({"file_path":"/a/b:c"})", std::nullopt},
      {R"({"file_path":"/a/b\u0001c"})", std::nullopt},
      {R"({"file_path":"/a/b\u0085c"})", std::nullopt},
      {long_name, std::nullopt},
      {just_80, std::string(80, 'n')},
      {R"({"file":"x.txt"})", std::nullopt},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(file_base_name(payload(in.c_str())), out) << in;
}

TEST(LivePayloadTexts, PlanTitle) {
  // The title is the first line that still has text once its heading marks are removed and that
  // holds no path or link. Marks go first, so "#/abs/path" is recognised as a path. When
  // tool_input exists, a top-level plan is ignored even if tool_input has none.
  const std::pair<std::string, std::string> rows[] = {
      {R"({"tool_input":{"plan":"# Refactor the parser\n\nSteps"}})", "Refactor the parser"},
      {R"({"tool_input":{"plan":"\n  ##  \r\n### Title here\r\nrest"}})", "Title here"},
      {R"({"tool_input":{"plan":"C:\\plans\\a.md\n/tmp/x\n\\\\share\nsee http://x/y\nReal"}})", "Real"},
      {R"({"tool_input":{"plan":"#/abs/path\nok"}})", "ok"},
      {R"({"plan":"top level when there is no tool input"})", "top level when there is no tool input"},
      {R"({"tool_input":{"other":1},"plan":"not read"})", ""},
      {R"({"tool_input":{"plan":"###\n#"}})", ""},
      {R"({"tool_input":{"plan":5}})", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(plan_title(payload(in.c_str())), out) << in;
  // The limit of 60 applies after "# " is removed, so the marks use up none of it.
  const Json long_plan{{"tool_input", {{"plan", "# " + std::string(70, 't')}}}};
  EXPECT_EQ(plan_title(long_plan), std::string(60, 't'));
}

// The question field wins wherever it stands in the object. A blank or non-string value lets title
// or header take its place, and a payload that is not an object gives an empty text.
TEST(LivePayloadTexts, QuestionText) {
  EXPECT_EQ(question_text(payload(R"({"header":"H","title":"T","question":"Q?"})"), 50), "Q?");
  EXPECT_EQ(question_text(payload(R"({"question":" \n ","title":"Pick\none"})"), 50), "Pick one");
  EXPECT_EQ(question_text(payload(R"({"question":1,"header":"Head"})"), 50), "Head");
  EXPECT_EQ(question_text(payload(R"({"question":"abcdef"})"), 4), "abcd");
  EXPECT_EQ(question_text(payload(R"(["question"])"), 50), "");
}

// Key names come out in ASCII order, where Z precedes _ and _ precedes b. A key that is not a
// valid token is dropped from the list, whereas an unusable tool name is reported as "none".
TEST(LivePayloadTexts, PayloadLogFields) {
  const auto fields = payload_log_fields(payload(
      R"({"hook_event_name":"PreToolUse","tool_name":"mcp__x/y","b":1,"a b":2,"Z":3,"_x":4,"\u00e9":5})"));
  EXPECT_EQ(fields.event, "PreToolUse");  // as sent
  EXPECT_EQ(fields.tool, "none");
  EXPECT_EQ(fields.keys, "Z,_x,b,hook_event_name,tool_name");
  const auto padded = payload_log_fields(payload(R"({" padded ":1})"));
  EXPECT_EQ(padded.keys, "");  // trimming would change it, so it is left out
  EXPECT_EQ(padded.event, "none");
  const auto not_object = payload_log_fields(payload("[1,2]"));
  EXPECT_EQ(not_object.keys, "");
  EXPECT_EQ(not_object.tool, "none");
}

}  // namespace
}  // namespace tamboa::live
