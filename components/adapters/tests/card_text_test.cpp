/*
 * Checks the wording of approval cards: how long text is clipped, how a name is picked from a
 * payload, and which title and detail command_summary builds from a hook payload. The tables feed
 * JSON text through json_text::parse, while the long cases pass Json objects directly.
 * command_summary returns both a title, which may be clipped, and a whole_title. The clip limit
 * counts characters, so the tests use multi-byte letters and inputs just over the limit.
 */
#include "adapters/command/card_text.hpp"
#include "adapters/live/permission_summary.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tamboa {
namespace {

using json_text::Json;

// Repeats the unit whole, so a multi-byte letter is not split; a count of zero or less gives an
// empty string.
std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(CardText, ClipRulesDifferByOneCharacter) {
  struct Row {
    std::string in;
    std::string ellipsis79;  // live::clip80_ellipsis
    std::string ellipsis80;  // command::clip80
  };
  // With 81 letters a, the first rule keeps 79 and adds the ellipsis, 80 characters in total; the
  // second keeps 80 and ends up with 81. At exactly 80 neither touches the text.
  const Row rows[] = {
      {"", "", ""},
      {repeat("a", 80), repeat("a", 80), repeat("a", 80)},
      {repeat("a", 81), repeat("a", 79) + "\u2026", repeat("a", 80) + "\u2026"},
      // characters, not bytes: 80 two-byte letters stay whole
      {repeat("\u00e9", 80), repeat("\u00e9", 80), repeat("\u00e9", 80)},
      {repeat("\U0001F600", 81), repeat("\U0001F600", 79) + "\u2026",
       repeat("\U0001F600", 80) + "\u2026"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(live::clip80_ellipsis(row.in), row.ellipsis79) << row.in;
    EXPECT_EQ(command::clip80(row.in), row.ellipsis80) << row.in;
  }
}

TEST(CardText, TopTextTakesFirstNonBlankTopLevelString) {
  const std::array<std::string_view, 3> keys{"server", "mcp_server", "mcpServer"};
  struct Row {
    const char* payload;
    std::optional<std::string> expected;
  };
  // The order of keys decides, not the order in the payload: server wins in the third row though
  // mcp_server comes first. Blank strings and numbers are passed over, so the second row reaches
  // mcpServer, and a payload that is not an object gives no value.
  const Row rows[] = {
      {R"({"server":" db "})", "db"},
      {R"({"server":"  ","mcp_server":7,"mcpServer":"\u00a0x\u00a0"})", "x"},
      {R"({"mcp_server":"a","server":"b"})", "b"},
      {R"({"nested":{"server":"db"}})", std::nullopt},
      {R"({"server":["db"]})", std::nullopt},
      {R"("server")", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto payload = json_text::parse(row.payload);
    ASSERT_TRUE(payload.has_value()) << row.payload;
    EXPECT_EQ(command::top_text(*payload, keys), row.expected) << row.payload;
  }
}

TEST(CardText, CommandSummaryTitlesAndDetails) {
  struct Row {
    const char* payload;
    const char* title;
    const char* detail;
  };
  const std::string long_command = repeat("x", 85);
  // The kind of card is chosen by precedence. An MCP event ignores command; a shell event wins
  // over the tool name Edit; an edit tool such as MultiEdit wins over a command it carries.
  // Trailing separators go before the file name is taken, so src/ gives src, while // has nothing
  // left and is shown as it is.
  const Row rows[] = {
      // MCP calls look only at the three top-level names
      {R"({"hook_event_name":"pre_mcp_tool_use","server":" db ","tool_name":"query"})",
       "Use MCP tool db.query?", "MCP"},
      {R"({"hook_event_name":"pre_mcp_tool_use","command":"ls"})", "Use MCP tool MCP?", "MCP"},
      {R"({"hookEventName":"beforeMCPExecution","mcpServer":"gh","cwd":"/w"})",
       "Use MCP tool gh?", "MCP"},
      {R"({"hook_event_name":"pre_mcp_tool_use","toolName":"q","x":{"server":"deep"}})",
       "Use MCP tool q?", "MCP"},
      // runs
      {R"({"tool_name":"Bash","command":"npm test","cwd":"C:\\w"})", "Run npm test?",
       "Bash \u00b7 C:\\w"},
      {R"({"tool_name":"run_terminal_cmd"})", "Run run_terminal_cmd?", "run_terminal_cmd"},
      {R"({"hook_event_name":"beforeShellExecution","tool_name":"Read"})", "Run Read?", "Read"},
      {R"({"hook_event_name":"pre_run_command","tool_info":{"command_line":"make"}})",
       "Run make?", "Shell"},
      {R"({"tool_name":"Edit","hook_event_name":"before_shell","command":"x"})", "Run x?", "Edit"},
      {R"({"toolName":"Grep","tool_input":{"command":"rg foo"}})", "Run rg foo?", "Grep"},
      {R"({"command":"ls","working_directory":" /w "})", "Run ls?", "Shell \u00b7  /w "},
      // edits
      {R"({"tool_name":"Read","file_path":"C:\\w\\a.txt"})", "Edit a.txt?", "Read"},
      {R"({"file_path":"src/"})", "Edit src?", "Edit"},
      {R"({"file_path":"//"})", "Edit //?", "Edit"},
      {R"({"file_path":"a/b\\\\"})", "Edit b?", "Edit"},
      {R"({"tool_name":"MultiEdit","command":"ignored"})", "Edit file?", "MultiEdit"},
      {R"({"tool_name":"write_file","input":{"targetFile":"/p/q.md"},"Cwd":"/p"})",
       "Edit q.md?", "write_file \u00b7 /p"},
      // anything else
      {R"({})", "Approve this?", "Approve"},
      {R"([1,"x"])", "Approve this?", "Approve"},
      {R"({"tool_name":"WebFetch"})", "WebFetch?", "WebFetch"},
      {R"({"tool_name":"  "})", "  ?", "  "},  // names are not trimmed
  };
  for (const auto& row : rows) {
    const auto payload = json_text::parse(row.payload);
    ASSERT_TRUE(payload.has_value()) << row.payload;
    const auto got = command::command_summary(*payload);
    EXPECT_EQ(got.title, row.title) << row.payload;
    EXPECT_EQ(got.detail, row.detail) << row.payload;
  }
  // 85 letters are cut to 80 plus the ellipsis in title, with the question mark added after the
  // cut, while whole_title keeps them all.
  const auto clipped = command::command_summary(Json{{"tool_name", "bash"}, {"command", long_command}});
  EXPECT_EQ(clipped.title, "Run " + repeat("x", 80) + "…?");
  EXPECT_EQ(clipped.whole_title, "Run " + repeat("x", 85) + "?");
  const auto long_file = command::command_summary(Json{{"file_path", "/d/" + long_command}});
  EXPECT_EQ(long_file.title, "Edit " + repeat("x", 80) + "…?");
  EXPECT_EQ(long_file.whole_title, "Edit " + repeat("x", 85) + "?");
  const auto long_name = command::command_summary(Json{{"tool_name", long_command}});
  EXPECT_EQ(long_name.title, long_command + "?");  // a bare name is not clipped
  EXPECT_EQ(long_name.whole_title, long_command + "?");
  // No tool name is given, so the server stands alone without the dot and tool part.
  const auto mcp = command::command_summary(Json{{"hook_event_name", "pre_mcp_tool_use"}, {"server", "db"}});
  EXPECT_EQ(mcp.whole_title, "Use MCP tool db?");
}

TEST(CardText, UnknownSessionWord) { EXPECT_EQ(live::unknown_session(), "unknown-session"); }

}  // namespace
}  // namespace tamboa
