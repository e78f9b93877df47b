/*
 * Covers the short line diff shown for an edit before it is approved. edit_pairs collects old and
 * new texts from the tool input, render_lines splits them into lines, and edit_preview trims what
 * both texts share at the head and tail, keeping one line of context on each side. The tests also
 * fix the limits on the number and length of lines, and the order in which keys and nested edits
 * are looked at.
 */
#include "bridge/diff/edit_preview.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamboa {
namespace {

using json_text::Json;
using Lines = std::vector<CardDiffLine>;

// EXPECT is used because ASSERT cannot stand in a function that returns a value. Text that fails
// to parse marks the test failed and goes on as a JSON null.
Json parse(std::string_view text) {
  auto value = json_text::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

// These build expected lines. Context and removed lines carry their number in the old text, added
// lines their number in the new one.
CardDiffLine ctx(std::uint32_t n, std::string text) { return {n, " ", std::move(text)}; }
CardDiffLine del(std::uint32_t n, std::string text) { return {n, "-", std::move(text)}; }
CardDiffLine add(std::uint32_t n, std::string text) { return {n, "+", std::move(text)}; }

// Lays the lines out for a failure message, one per row, such as "-2 b"; a line without a number
// prints "null" in its place.
std::string describe(const Lines& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += l.op + (l.n ? std::to_string(*l.n) : "null") + " " + l.text + "\n";
  }
  return out;
}

TEST(EditPreview, PreviewTable) {
  struct Row {
    const char* name;
    std::string tool;
    std::string input;
    Lines expected;
  };
  const Row rows[] = {
      {"middle line changed", "Edit", R"({"old_string":"a\nb\nc","new_string":"a\nB\nc"})",
       {ctx(1, "a"), del(2, "b"), add(2, "B"), ctx(3, "c")}},
      {"first line changed: no leading context", "Edit",
       R"({"old_string":"a\nb\nc","new_string":"A\nb\nc"})", {del(1, "a"), add(1, "A"), ctx(2, "b")}},
      {"last line changed: no trailing context", "Edit",
       R"({"old_string":"a\nb\nc","new_string":"a\nb\nC"})", {ctx(2, "b"), del(3, "c"), add(3, "C")}},
      {"equal texts: the last line as context", "Edit",
       R"({"old_string":"a\nb\nc","new_string":"a\nb\nc"})", {ctx(3, "c")}},
      {"lines inserted number from the new text", "Edit",
       R"({"old_string":"a\nc","new_string":"a\nb1\nb2\nc"})",
       {ctx(1, "a"), add(2, "b1"), add(3, "b2"), ctx(2, "c")}},
      {"lines removed number from the old text", "Edit",
       R"({"old_string":"a\nb\nc\nd","new_string":"a\nd"})",
       {ctx(1, "a"), del(2, "b"), del(3, "c"), ctx(4, "d")}},
      {"tail never reaches into the head", "Edit", R"({"old_string":"a\na","new_string":"a"})",
       {ctx(1, "a"), del(2, "a")}},
      {"empty old text", "Edit", R"({"old_string":"","new_string":"x"})", {add(1, "x")}},
      {"crlf ends read like line feeds", "Edit",
       R"({"old_string":"a\r\nb\r\nc\r\n","new_string":"a\nB\nc\n"})",
       {ctx(1, "a"), del(2, "b"), add(2, "B"), ctx(3, "c")}},
      {"write tool takes the whole content", " WRITE ", R"({"content":"x\ny"})",
       {add(1, "x"), add(2, "y")}},
      {"write_file takes contents", "write_file", R"({"contents":"x"})", {add(1, "x")}},
      {"write content under tool_input", "Write", R"({"tool_input":{"content":"x"}})",
       {add(1, "x")}},
      {"write content under toolInput", "Write", R"({"toolInput":{"new_string":"x"}})",
       {add(1, "x")}},
      {"write content: tool_input hides toolInput", "Write",
       R"({"tool_input":{"path":"p"},"toolInput":{"content":"x"}})", {}},
      {"content for another tool gives nothing", "Edit", R"({"content":"x\ny"})", {}},
      {"content for a name only like write", "WriteFile", R"({"content":"x"})", {}},
      {"any tool with a pair gets a preview", "mcp__x",
       R"({"old_text":"a","new_text":"b"})", {del(1, "a"), add(1, "b")}},
      {"keys match exactly", "Edit", R"({"Old_String":"a","new_string":"b"})", {}},
      {"a non-string key is skipped", "Edit",
       R"({"old_string":7,"old_text":"a","newText":"b"})", {del(1, "a"), add(1, "b")}},
      {"short keys", "Edit", R"({"old":"a","new":"b"})", {del(1, "a"), add(1, "b")}},
      {"pair nested under tool_input", "Edit",
       R"({"tool_input":{"old_string":"a","new_string":"b"}})", {del(1, "a"), add(1, "b")}},
      {"pair nested under toolInput", "Edit",
       R"({"toolInput":{"old_string":"a","new_string":"b"}})", {del(1, "a"), add(1, "b")}},
      {"tool_input without pairs hides toolInput", "Edit",
       R"({"tool_input":{"x":1},"toolInput":{"old_string":"a","new_string":"b"}})", {}},
      {"own pair beats nested input", "Edit",
       R"({"old":"a","new":"b","tool_input":{"old_string":"c","new_string":"d"}})",
       {del(1, "a"), add(1, "b")}},
      {"not an object", "Write", R"(["content"])", {}},
      {"null input", "Write", "null", {}},
  };
  for (const auto& row : rows) {
    // The computed lines are printed on failure, as the row's name alone would not show what
    // differs.
    const Lines got = diff::edit_preview(row.tool, parse(row.input));
    EXPECT_EQ(got, row.expected) << row.name << "\n" << describe(got);
  }
}

// Three edits of four lines each would make 12, so the third edit is left out whole and no extra
// line says so. Numbers start again at 1 for the second edit, because each pair is numbered by its
// own texts.
TEST(EditPreview, StopsAtEightLinesWithoutMarker) {
  const Json input = parse(R"({"edits":[
      {"old_string":"a\nb\nc","new_string":"a\nB\nc"},
      {"old_string":"d\ne\nf","new_string":"d\nE\nf"},
      {"old_string":"g\nh\ni","new_string":"g\nH\ni"}]})");
  const Lines expected = {ctx(1, "a"), del(2, "b"), add(2, "B"), ctx(3, "c"),
                          ctx(1, "d"), del(2, "e"), add(2, "E"), ctx(3, "f")};
  EXPECT_EQ(diff::edit_preview("MultiEdit", input), expected);

  // The cap holds inside one pair as well.
  std::string many;
  for (int i = 0; i < 20; ++i) many += "l" + std::to_string(i) + "\n";
  const Lines one = diff::edit_preview("Write", Json{{"content", many}});
  // The size is asserted first, since back() on an empty list is undefined. Of the 20 lines l0 to
  // l19, the eighth is l7.
  ASSERT_EQ(one.size(), diff::max_preview_lines);
  EXPECT_EQ(one.back(), add(8, "l7"));
}

TEST(EditPreview, ClipsLinesByCharacters) {
  const std::string ascii(300, 'x');
  std::string wide;
  // This makes 260 characters in 780 bytes. The limit of 120 characters keeps 60 of the pairs, or
  // 360 bytes; a limit counted in bytes would keep far fewer.
  for (int i = 0; i < 130; ++i) wide += "\u00e9\U0001F600";  // 2 + 4 bytes per pair
  const Json input = {{"old_string", ascii}, {"new_string", wide}};
  const Lines got = diff::edit_preview("Edit", input);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, std::string(120, 'x'));
  std::string expected_wide;
  for (int i = 0; i < 60; ++i) expected_wide += "\u00e9\U0001F600";
  EXPECT_EQ(got[1].text, expected_wide);

  // Lines are compared in full, not as clipped.
  const Json tail_differs = {{"old_string", ascii + "a"}, {"new_string", ascii + "b"}};
  // Both lines clip to the same 120 x's, so comparing clipped text would find them equal and give
  // a single context line instead of a removal and an addition.
  EXPECT_EQ(diff::edit_preview("Edit", tail_differs).size(), 2u);
}

// An object's own pair comes before its edits, and an edit's nested edits come before the next
// edit. Entries that are not objects, or that lack one half of the pair, add nothing, and an
// "edits" value that is an object rather than an array is not entered.
TEST(EditPreview, PairsComeOwnFirstThenEditsDepthFirst) {
  const Json input = parse(R"({"old":"0","new":"0'","edits":[
      {"old":"1","new":"1'","edits":[{"old":"2","new":"2'"}]},
      "ignored", 5, {"old":"no new"},
      {"old":"3","new":"3'","edits":{"old":"x","new":"y"}}]})");
  // The list starts with a pair in it to show that edit_pairs appends and does not clear what the
  // caller already has.
  std::vector<diff::EditPair> pairs{{"kept", "kept"}};
  diff::edit_pairs(input, pairs);
  const std::vector<diff::EditPair> expected = {
      {"kept", "kept"}, {"0", "0'"}, {"1", "1'"}, {"2", "2'"}, {"3", "3'"}};
  EXPECT_EQ(pairs, expected);
}

TEST(EditPreview, DeepNestingDoesNotOverflow) {
  Json input = {{"old", "a"}, {"new", "b"}};
  // Each round moves the value into a new wrapper, so the growing tree is not copied. A walk that
  // called itself once per level would need 100000 stack frames to reach the pair at the bottom.
  for (int i = 0; i < 100000; ++i) input = Json{{"edits", Json::array({std::move(input)})}};
  std::vector<diff::EditPair> pairs;
  diff::edit_pairs(input, pairs);
  EXPECT_EQ(pairs.size(), 1u);
}

TEST(EditPreview, TextFieldTakesFirstStringKey) {
  constexpr std::string_view keys[] = {"a", "b", "c"};
  // The order of the key list decides, not the order in the object. A number or null is passed
  // over, but an empty string counts as found, which is why the next case gives "" and not "x".
  EXPECT_EQ(diff::text_field(parse(R"({"a":1,"b":"x","c":"y"})"), keys), "x");
  EXPECT_EQ(diff::text_field(parse(R"({"a":"","b":"x"})"), keys), "");
  EXPECT_EQ(diff::text_field(parse(R"({"a":null,"c":["y"]})"), keys), std::nullopt);
  EXPECT_EQ(diff::text_field(parse(R"("a")"), keys), std::nullopt);
}

TEST(EditPreview, RenderLinesTable) {
  // A line feed ends a line rather than starting a new one, so "a\n" is one line and "a\n\n" is
  // two. One carriage return directly before the line feed goes with it; in "a\r\r\nb" the first
  // one stays in the text.
  const std::pair<std::string, std::vector<std::string>> rows[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"a\r", {"a\r"}},  // no line feed: the carriage return stays
      {"a\r\r\nb", {"a\r", "b"}},
      {"\r\n", {""}},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(diff::render_lines(in), out) << in;
}

}  // namespace
}  // namespace tamboa
