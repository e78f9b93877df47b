/*
 * Checks the helpers that take hook commands apart and put them together: adding the event word,
 * recognising agent words, deciding whether a text is one plain program path, flattening a JSON
 * entry to text, and splitting a quoted program from its arguments. They are functions from text
 * or JSON to a value and share no state, so most tests are tables of inputs and results.
 */
#include "adapters/installers/command_words.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tamboa::profile {
namespace {

TEST(CommandWithEvent, AddsOrReplacesTheEventWord) {
  struct Row {
    const char* command;
    const char* event;
    const char* result;
  };
  // A trailing event word is replaced, so "-e kimi Stop" becomes "-e kimi PreToolUse". An agent
  // word or an option at the end is kept and the event follows it. Outer blanks go from both
  // inputs, and an empty event adds nothing.
  const Row rows[] = {
      {"/a/tam-boa-hook -e codex PreToolUse", "PreToolUse", "/a/tam-boa-hook -e codex PreToolUse"},
      {"/a/tam-boa-hook -e kimi Stop", "PreToolUse", "/a/tam-boa-hook -e kimi PreToolUse"},
      {"tamboa-hook grok", "SessionStart", "tamboa-hook grok SessionStart"},
      {"/a/tam-boa-hook -e", "Stop", "/a/tam-boa-hook -e Stop"},
      {"/a/tam-boa-hook -e kimi --verbose", "Stop", "/a/tam-boa-hook -e kimi --verbose Stop"},
      {"/a/tam-boa-hook", "Stop", "/a/tam-boa-hook Stop"},
      {"/a/tam-boa-hook -e codex  \t", "  Stop ", "/a/tam-boa-hook -e codex Stop"},
      {"/a/tam-boa-hook -e codex", "", "/a/tam-boa-hook -e codex"},
      {"x -e CODEX", "Stop", "x -e CODEX Stop"},
  };
  for (const auto& row : rows) EXPECT_EQ(command_with_event(row.command, row.event), row.result) << row.command;
}

TEST(AgentWords, TwentyFourWordsAnyCase) {
  // The last word repeats codex in capitals to show that case does not matter.
  for (const char* word : {"pi", "amp", "grok", "kilo", "qwen", "kimi", "kiro", "codex", "cline", "qoder", "devin",
                           "gemini", "cursor", "claude", "vscode", "hermes", "custom", "copilot", "factory",
                           "mistral", "windsurf", "opencode", "codebuddy", "antigravity", "CODEX"}) {
    EXPECT_TRUE(is_agent_word(word)) << word;
  }
  // The whole word must match: a known agent with a suffix or an extra letter is refused.
  for (const char* word : {"", "codex-app", "cursor-cli", "claude-ide", "trae", "codexx"}) {
    EXPECT_FALSE(is_agent_word(word)) << word;
  }
}

TEST(BareProgram, OnePathWithoutShellWords) {
  EXPECT_TRUE(is_bare_program("/home/ann/.local/share/TamBoa/bin/tam-boa-hook"));
  // Outer blanks are trimmed before the check. An inner tab passes, while an inner space does not.
  EXPECT_TRUE(is_bare_program("  /a/b\tc  "));
  for (const char* text : {"", "  ", "/a b", "~/bin/x", "/a$b", "/a&b", "/a;b", "/a<b", "/a>b", "/a|b"}) {
    EXPECT_FALSE(is_bare_program(text)) << text;
  }
}

TEST(EntryCommandText, CommandMembersThenArgs) {
  const auto entry = nlohmann::ordered_json::parse(
      R"({"args":["-e","codex",3],"exec":"/x","command":"c","windows":"w","bash":7,"powershell":"p"})");
  // The order is fixed and does not follow the entry: command, powershell, windows, exec, then
  // args. The number 7 under bash and the 3 in args are skipped because they are not strings.
  EXPECT_EQ(entry_command_text(entry), "c p w /x -e codex");
  EXPECT_EQ(entry_command_text(nlohmann::ordered_json::parse(R"(["c"])")), "");
  EXPECT_EQ(plain_entry("/x -e codex", "Stop", 5),
            nlohmann::ordered_json::parse(R"({"command":"/x -e codex Stop","timeout":5,"type":"command"})"));
}

TEST(FirstToken, OnlyADoubleQuotedProgramWithWordsAfterIt) {
  const auto split = install::first_token("  \"C:\\x\\app.exe\" -e  claude ");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->program, "C:\\x\\app.exe");
  EXPECT_EQ(split->args, (std::vector<std::string>{"-e", "claude"}));
  // No split without double quotes, without a word after the program, without a closing quote, or
  // with an empty program.
  for (const char* text : {"app.exe -e claude", "\"app.exe\"", "\"app.exe\"   ", "\"app.exe -e claude", "\"\" -e x", ""}) {
    EXPECT_FALSE(install::first_token(text)) << text;
  }
}

TEST(SplitQuotedProgram, ReadsTheQuotingTheCommandBuilderWrites) {
  struct Row {
    const char* command;
    const char* program;  // nullptr: no split
    std::vector<std::string> args;
  };
  // Inside single quotes an apostrophe is written as '\'' (close, escaped quote, reopen), so
  // /o'neil comes back whole. The closing quote must be followed by a blank and at least one
  // argument, which is why 'x' right after it gives no split.
  const Row rows[] = {
      {"\"C:\\x\\app.exe\" -e claude", "C:\\x\\app.exe", {"-e", "claude"}},
      {"'/home/ann/My Tools/tam-boa-hook' -e cline", "/home/ann/My Tools/tam-boa-hook", {"-e", "cline"}},
      {"'/home/jos\xc3\xa9/tam-boa-hook' -e copilot preToolUse",
       "/home/jos\xc3\xa9/tam-boa-hook",
       {"-e", "copilot", "preToolUse"}},
      {"'/o'\\''neil/a b/tam-boa-hook' -e kilo", "/o'neil/a b/tam-boa-hook", {"-e", "kilo"}},
      {"'/a b/tam-boa-hook'", nullptr, {}},
      {"'/a b/tam-boa-hook -e kilo", nullptr, {}},
      {"'/a b'x -e kilo", nullptr, {}},
      {"/plain/tam-boa-hook -e kilo", nullptr, {}},
  };
  for (const auto& row : rows) {
    const auto split = install::split_quoted_program(row.command);
    ASSERT_EQ(split.has_value(), row.program != nullptr) << row.command;
    // Rows that expect no split hold a null program, which must not reach the string comparison
    // below.
    if (!split) continue;
    EXPECT_EQ(split->program, row.program) << row.command;
    EXPECT_EQ(split->args, row.args) << row.command;
  }
}

}  // namespace
}  // namespace tamboa::profile
