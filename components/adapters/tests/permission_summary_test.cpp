/*
 * Feeds JSON hook bodies through the reader and the classifier and checks the summary that a
 * permission request turns into. A table pairs bodies with the expected title and command, then
 * hand-built inputs check long texts. A second test covers session, detail and suggestions, and
 * the events that must give no summary. The table and the second test go through classify, so they
 * depend on the reader as well as on the classifier.
 */
#include "adapters/live/permission_summary.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tamboa {
namespace {

using json_text::Json;

// Gives nothing both when the body cannot be read and when the classifier declines it, so a failed
// expectation alone does not tell which of the two happened.
std::optional<live::PermissionSummary> classify(const char* body) {
  const auto input = live::read_claude_hook_input(body);
  if (!input) return std::nullopt;
  return live::classify_permission_request(*input);
}

TEST(PermissionSummary, TitlesByExactToolName) {
  struct Row {
    const char* body;
    const char* title;
    const char* command;
  };
  const std::string long_command(90, 'x');
  // A missing or non-string command falls back to the tool name in the title and leaves the
  // command empty. For file tools the title takes the last usable path part: "/w/src/" gives "src"
  // and "/w/a/." gives "a", while "/" and "/w/.." stay whole. The command keeps the path exactly
  // as sent.
  const Row rows[] = {
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"npm test"}})",
       "Run npm test?", "npm test"},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Bash"})", "Run Bash?", ""},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"PowerShell","tool_input":{"command":7}})",
       "Run PowerShell?", ""},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"bash","tool_input":{"command":"ls"}})",
       "bash?", "bash"},  // case-sensitive
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Read","tool_input":{"file_path":"/a"}})",
       "Read?", "Read"},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Edit","tool_input":{"file_path":"/w/src/a.rs"}})",
       "Edit a.rs?", "/w/src/a.rs"},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Write","tool_input":{"file_path":"/w/src/"}})",
       "Edit src?", "/w/src/"},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Write","tool_input":{"file_path":"/w/a/."}})",
       "Edit a?", "/w/a/."},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"NotebookEdit","tool_input":{"file_path":"/"}})",
       "Edit /?", "/"},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Edit","tool_input":{"file_path":"/w/.."}})",
       "Edit /w/..?", "/w/.."},
      // Linux rules: a backslash is part of the name
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Edit","tool_input":{"file_path":"C:\\w\\a.txt"}})",
       "Edit C:\\w\\a.txt?", "C:\\w\\a.txt"},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Edit","tool_input":"x"})", "Edit file?", ""},
      {R"({"hook_event_name":"PermissionRequest"})", "tool?", "tool"},
      {R"({"hook_event_name":"PermissionRequest","tool_name":""})", "?", ""},
  };
  for (const auto& row : rows) {
    const auto got = classify(row.body);
    // Stops the test before the dereferences below would touch an empty optional; the streamed
    // body identifies the failing row.
    ASSERT_TRUE(got.has_value()) << row.body;
    EXPECT_EQ(got->title, row.title) << row.body;
    EXPECT_EQ(got->command, row.command) << row.body;
  }

  live::ClaudeHookInput input;
  input.hook_event_name = "PermissionRequest";
  input.tool_name = "Bash";
  input.tool_input = Json{{"command", long_command}};
  // The 90-character command is cut to 80 characters, 79 of its own plus the ellipsis, and the
  // question mark comes on top.
  EXPECT_EQ(live::classify_permission_request(input)->title,
            "Run " + std::string(79, 'x') + "\u2026?");
  EXPECT_EQ(live::classify_permission_request(input)->whole_title, "Run " + long_command + "?");
  input.tool_name = "Edit";
  input.tool_input = Json{{"file_path", "/d/" + long_command}};
  // A file name is not shortened: all 90 characters stay in the title, so here title and
  // whole_title are equal.
  EXPECT_EQ(live::classify_permission_request(input)->title, "Edit " + long_command + "?");
  EXPECT_EQ(live::classify_permission_request(input)->whole_title, "Edit " + long_command + "?");
}

TEST(PermissionSummary, SessionDetailAndSuggestions) {
  const auto full = classify(
      R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/w","tool_name":"Bash",)"
      R"("tool_input":{"command":"ls"},"permission_suggestions":[{"type":"addRules"},2]})");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->session, "s1");
  EXPECT_EQ(full->tool, "Bash");
  EXPECT_EQ(full->detail, "Bash \u00b7 /w");
  // The bare number 2 counts as well, so suggestions are passed on without a check of their type.
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(full->suggestions.size(), 2u);
  EXPECT_EQ(full->suggestions[0], (Json{{"type", "addRules"}}));

  // An empty session_id is treated as unknown, and an empty cwd leaves out the separator as well
  // as the folder.
  const auto bare = classify(R"({"hook_event_name":"PermissionRequest","session_id":"","cwd":""})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->session, "unknown-session");
  EXPECT_EQ(bare->detail, "tool");
  EXPECT_TRUE(bare->suggestions.empty());

  // The event name must match exactly, including case; another event or a missing name gives no
  // summary even with a valid tool.
  EXPECT_FALSE(classify(R"({"hook_event_name":"permissionrequest","tool_name":"Bash"})"));
  EXPECT_FALSE(classify(R"({"hook_event_name":"PreToolUse","tool_name":"Bash"})"));
  EXPECT_FALSE(classify(R"({"tool_name":"Bash"})"));
}

}  // namespace
}  // namespace tamboa
