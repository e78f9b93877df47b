/*
 * Checks how the body of a Claude hook is read into a ClaudeHookInput, from raw text with
 * read_claude_hook_input and from a parsed value with claude_hook_input_from. Both return an empty
 * optional for a body they refuse, while a field that is missing or null is merely absent from the
 * result. The tests cover named and positional bodies, repeated fields, wrong types, nesting depth
 * and damaged text.
 */
#include "adapters/live/claude_hook_input.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tamboa::live {
namespace {

using json_text::Json;

// Unknown keys such as transcript_path are skipped, and the blank after the closing brace is
// accepted. permissionMode is read as another spelling of permission_mode.
TEST(LiveClaudeHookInput, ReadsTheKnownFields) {
  const auto input = read_claude_hook_input(R"({
    "hook_event_name":"PreToolUse","session_id":"s1","cwd":"/w/p","tool_name":"Bash",
    "tool_input":{"command":"ls"},"permission_suggestions":[{"type":"addRules"},2],
    "notification_type":"idle","tool_use_id":"toolu_1","permissionMode":"default",
    "transcript_path":"/ignored","extra":{"deep":[1,2,3]}} )");
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->hook_event_name, "PreToolUse");
  EXPECT_EQ(input->session_id, "s1");
  EXPECT_EQ(input->cwd, "/w/p");
  EXPECT_EQ(input->tool_name, "Bash");
  EXPECT_EQ(input->tool_input, *json_text::parse(R"({"command":"ls"})"));
  ASSERT_TRUE(input->permission_suggestions.has_value());
  // The elements are not checked for type, so the bare number 2 is kept beside the object.
  EXPECT_EQ(input->permission_suggestions->size(), 2u);
  EXPECT_EQ(input->notification_type, "idle");
  EXPECT_EQ(input->tool_use_id, "toolu_1");
  EXPECT_EQ(input->permission_mode, "default");
}

TEST(LiveClaudeHookInput, NullAndMissingAreAbsent) {
  const auto input = read_claude_hook_input(
      R"({"session_id":null,"tool_input":null,"permission_suggestions":null,"permission_mode":"plan"})");
  ASSERT_TRUE(input.has_value());
  // Comparing whole structs also proves that the fields not named here stayed absent; a null
  // tool_input is absent too, not a JSON null.
  ClaudeHookInput expected;
  expected.permission_mode = "plan";
  EXPECT_EQ(*input, expected);
  EXPECT_EQ(read_claude_hook_input("{}"), ClaudeHookInput{});
  // Any JSON value is a tool input, strings and numbers too.
  EXPECT_EQ(read_claude_hook_input(R"({"tool_input":"x"})")->tool_input, Json("x"));
}

TEST(LiveClaudeHookInput, ACutEmojiInTheCommandStillReads) {
  const auto input = read_claude_hook_input(
      R"({"hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"echo \ud83d"}})");
  ASSERT_TRUE(input.has_value());
  // The lone half of a surrogate pair becomes U+FFFD, and the rest of the command is kept.
  EXPECT_EQ(input->tool_input, (Json{{"command", "echo \ufffd"}}));
}

TEST(LiveClaudeHookInput, ArraysArePositional) {
  // Position decides the field, so the null must hold the place of cwd for Edit to land in
  // tool_name. A short array leaves the later fields absent.
  const auto input = read_claude_hook_input(R"(["Stop","s2",null,"Edit",{"a":1}])");
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->hook_event_name, "Stop");
  EXPECT_EQ(input->session_id, "s2");
  EXPECT_FALSE(input->cwd.has_value());
  EXPECT_EQ(input->tool_name, "Edit");
  EXPECT_TRUE(input->tool_input.has_value());
  EXPECT_FALSE(input->permission_mode.has_value());
  // Nine elements fill the body, with the permission mode last; a tenth makes it unreadable, as a
  // row in UnreadableBodies shows.
  const auto full = read_claude_hook_input(R"(["e","s","c","t",1,[],"n","u","acceptEdits"])");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->permission_mode, "acceptEdits");
  EXPECT_EQ(read_claude_hook_input("[]"), ClaudeHookInput{});
}

TEST(LiveClaudeHookInput, UnreadableBodies) {
  using std::string_literals::operator""s;
  // A known field may appear once, whichever spelling is used and even if both values are equal.
  // The s suffix on the last row keeps the trailing NUL, which a plain literal would lose on
  // conversion to std::string.
  const std::string rows[] = {
      R"({"session_id":"a","session_id":"b"})",
      R"({"permission_mode":"a","permissionMode":"b"})",
      R"({"permissionMode":"a","permissionMode":"a"})",
      R"({"session_id":"a"} x)",
      R"({"session_id":"a"}{})",
      R"({"session_id":5})",
      R"({"cwd":["/w"]})",
      R"({"permission_suggestions":{"a":1}})",
      R"(["e","s","c","t",1,[],"n","u","m","extra"])",
      R"([1])",
      R"("text")",
      "42",
      "",
      "{",
      "{\"cwd\":\"a\"}\0"s,
  };
  for (const std::string& row : rows) EXPECT_FALSE(read_claude_hook_input(row).has_value()) << row;
  // Repeats inside nested values and of unknown keys are not the body's concern.
  EXPECT_TRUE(read_claude_hook_input(R"({"tool_input":{"a":1,"a":2},"x":1,"x":2})").has_value());
  EXPECT_TRUE(read_claude_hook_input(R"([null,null,null,null,{"session_id":1,"session_id":2}])").has_value());
  // Nesting: 128 levels are read, deeper bodies are refused rather than copied.
  const auto nested = [](int levels) {
    // The outer object is itself one level, so 128 levels means that object plus 127 arrays.
    // levels must be at least 1, or the unsigned bracket count wraps round.
    return "{\"tool_input\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  EXPECT_TRUE(read_claude_hook_input(nested(128)).has_value());
  EXPECT_FALSE(read_claude_hook_input(nested(129)).has_value());
  EXPECT_FALSE(read_claude_hook_input(nested(500000)).has_value());
  // Broken UTF-8 inside a string is repaired, not refused.
  const auto repaired = read_claude_hook_input("{\"cwd\":\"/w/\xff\"}");
  ASSERT_TRUE(repaired.has_value());
  EXPECT_EQ(repaired->cwd, "/w/\ufffd");
}

TEST(LiveClaudeHookInput, FromAParsedValue) {
  // The two spellings are different keys, so both survive parsing and the clash is found when the
  // fields are read.
  const auto value = json_text::parse(R"({"permission_mode":"a","permissionMode":"b"})");
  EXPECT_FALSE(claude_hook_input_from(*value).has_value());
  EXPECT_EQ(claude_hook_input_from(*json_text::parse(R"({"cwd":"/x"})"))->cwd, "/x");
  EXPECT_FALSE(claude_hook_input_from(Json(nullptr)).has_value());
}

}  // namespace
}  // namespace tamboa::live
