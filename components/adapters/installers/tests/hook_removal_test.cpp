/*
 * Takes the program's hooks out of agent files and checks what is left. Most tests write a fixture
 * below the temporary home, call remove_own_hooks or remove_kind_hooks on its path, then compare
 * the answer and the bytes on disk. The answer of remove_own_hooks has two levels: the outer one
 * says whether the call succeeded, the inner bool whether the file was changed. The last two tests
 * touch no files and give the recognisers command texts and single JSON entries.
 */
#include "adapters/installers/hook_removal.hpp"

#include <gtest/gtest.h>

#include "adapters/installers/hook_contract.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/script_hooks.hpp"
#include "installer_home.hpp"

namespace tamboa::hook_match {
namespace {

namespace fs = std::filesystem;
using installers_test::formatted;
using installers_test::hook_program;

// Adds nothing to the fixture; it gives these tests a suite name of their own, with home, config,
// put() and place() inherited.
class Removal : public installers_test::InstallerHome {};

// The rows hold the formats of several agents but share one path, so an entry must be recognised
// by its content and not by the agent folder it lies in.
TEST_F(Removal, JsonFilesLoseEveryFormOfOursAndKeepTheRest) {
  const std::string own = hook_program + " -e codex";
  struct Row {
    const char* name;
    std::string before;
    std::string after;  // empty: not changed
  };
  // Containers that removal empties must go too. In the first row the second group held just our
  // command, so the whole group disappears, while the first group keeps /usr/bin/x. In the split
  // form row the group, Stop and hooks all vanish and theme alone remains. In the tam-boa row the
  // member goes, but a note that merely mentions our command stays.
  const Row rows[] = {
      {"own and foreign in one group",
       formatted(R"({"hooks":{"SessionStart":[{"hooks":[{"command":")" + own + R"( SessionStart"},{"command":"/usr/bin/x"}]},{"hooks":[{"command":")" + own + R"("}]}]},"model":"o3"})"),
       formatted(R"({"hooks":{"SessionStart":[{"hooks":[{"command":"/usr/bin/x"}]}]},"model":"o3"})")},
      {"older request form",
       formatted(R"({"hooks":{"Stop":[{"hooks":[{"type":"http","url":"http://127.0.0.1:9/hook/claude"},{"command":"/usr/bin/x"}]}]}})"),
       formatted(R"({"hooks":{"Stop":[{"hooks":[{"command":"/usr/bin/x"}]}]}})")},
      {"a tam-boa member, the file naming our program",
       formatted(R"({"tam-boa":{"x":1},"note":")" + own + R"("})"), formatted(R"({"note":")" + own + R"("})")},
      {"Copilot's exec and args",
       formatted(R"({"version":1,"hooks":{"preToolUse":[{"exec":")" + hook_program + R"(","args":["-e","copilot","preToolUse"]},{"bash":"/usr/bin/x"}]}})"),
       formatted(R"({"version":1,"hooks":{"preToolUse":[{"bash":"/usr/bin/x"}]}})")},
      {"Claude's split form and status line",
       formatted(R"({"hooks":{"Stop":[{"matcher":"*","hooks":[{"command":")" + hook_program + R"(","args":["-e","claude"]}]}]},"statusLine":{"type":"command","command":")" + hook_program + R"( --claude-statusline"},"theme":"x"})"),
       formatted(R"({"theme":"x"})")},
      {"a user status line stays",
       formatted(R"({"hooks":{"Stop":[{"hooks":[{"command":")" + own + R"("}]}]},"statusLine":{"type":"command","command":"~/bin/line"}})"),
       formatted(R"({"statusLine":{"type":"command","command":"~/bin/line"}})")},
      {"Kiro's action.command",
       formatted(R"({"version":"v1","hooks":[{"name":"mine","action":{"type":"command","command":"/usr/bin/x"}},{"name":"tam-boa-Stop","action":{"type":"command","command":")" + hook_program + R"( -e kiro Stop"}}]})"),
       formatted(R"({"version":"v1","hooks":[{"name":"mine","action":{"type":"command","command":"/usr/bin/x"}}]})")},
      {"a syntax error", "{\"hooks\": {\"Stop\": [\"" + own + "\"]}", ""},
      {"nothing of ours", formatted(R"({"hooks":{"Stop":[{"hooks":[{"command":"/usr/bin/x -e codex"}]}]}})"), ""},
  };
  const fs::path path = home / ".codex" / "hooks.json";
  for (const auto& row : rows) {
    put(path, row.before);
    const auto removed = remove_own_hooks(path, config);
    // An assertion that stops the test, because the next line dereferences the answer.
    ASSERT_TRUE(removed) << row.name;
    // A row without an after text expects success with false. That includes the syntax error row,
    // whose JSON lacks its last closing brace: an unreadable file is left alone and is not
    // reported as an error.
    EXPECT_EQ(*removed, !row.after.empty()) << row.name;
    // Compares bytes and not parsed JSON, so the rewritten file must also have the layout that
    // formatted() gives.
    EXPECT_EQ(testing::read_bytes(path), row.after.empty() ? row.before : row.after) << row.name;
  }
}

// Covers the three outcomes for files that are not JSON: rewritten without the block, deleted as a
// whole, or left as they were.
TEST_F(Removal, WholeFilesAndBlocks) {
  struct Row {
    const char* name;
    const char* file;
    std::string before;
    const char* after;  // nullptr: removed; "=": not changed
  };
  const std::string own = hook_program + " -e cline";
  // Running our hook is not enough for a script to be deleted: the two user scripts that do
  // nothing else are kept. A file goes when it has our header line or when its text is what
  // cline_script writes. The Stop.ps1 row tests the second case by cutting off the header's length
  // plus one, the one being the line break after it.
  const Row rows[] = {
      {"marked block between settings", ".grok/config.toml",
       "a = 1\n# tam-boa-begin\n[[hooks.Stop]]\nhooks = []\n# tam-boa-end\nb = 2\n", "a = 1\nb = 2\n"},
      {"a script of the user's that runs only our hook", "Documents/Cline/Hooks/PreToolUse.ps1",
       "# Tam Boa Cline hook\n& \"" + own + "\" PreToolUse\n", "="},
      {"the user's shell script that runs our hook", "Documents/Cline/Hooks/TaskStart",
       "#!/bin/sh\n" + own + " TaskStart\n", "="},
      {"our script as written, without the header line", "Documents/Cline/Hooks/Stop.ps1",
       profile::cline_script("/x/Stop.ps1", own + " Stop", "Stop")
           .substr(std::string(profile::script_file_header).size() + 1),
       nullptr},
      {"a script that runs something else too", "Documents/Cline/Hooks/PreToolUse.ps1",
       "& \"" + own + "\" PreToolUse\n& C:\\tools\\audit.exe\n", "="},
      {"our plugin by its header line", ".config/kilo/plugins/tam-boa.js",
       *profile::write_script_hook(AgentKind::kilo, "", hook_program + " -e kilo", "x.js"), nullptr},
      {"our shell script by its header line", "Documents/Cline/Hooks/TaskStart",
       profile::cline_script("/x/TaskStart", own + " TaskStart", "TaskStart"), nullptr},
      {"only an old request form in a script", "Documents/Cline/Hooks/Stop",
       "curl http://127.0.0.1:9/hook/claude\n", "="},
  };
  for (const auto& row : rows) {
    const fs::path path = home / row.file;
    put(path, row.before);
    const auto removed = remove_own_hooks(path, config);
    ASSERT_TRUE(removed) << row.name;
    // The null test must come first, since building a std::string from a null pointer is
    // undefined. The conversion makes this a comparison of text and not of pointers.
    const bool unchanged = row.after != nullptr && std::string(row.after) == "=";
    EXPECT_EQ(*removed, !unchanged) << row.name;
    if (row.after == nullptr) {
      EXPECT_FALSE(fs::exists(path)) << row.name;
    } else {
      EXPECT_EQ(testing::read_bytes(path), unchanged ? row.before : std::string(row.after)) << row.name;
    }
    // Each row starts without the file of the row before. For a file that removal has already
    // deleted, fs::remove just returns false.
    fs::remove(path);
  }
  // A path that does not exist is a success without a change, not an error.
  EXPECT_FALSE(*remove_own_hooks(home / "missing.json", config));
}

TEST_F(Removal, EveryChangeIsBackedUpFirst) {
  const fs::path path = home / ".cursor" / "hooks.json";
  const std::string before =
      formatted(R"({"version":1,"hooks":{"stop":[{"command":")" + hook_program + R"( -e cursor stop"}]},"x":1})");
  put(path, before);
  ASSERT_TRUE(*remove_own_hooks(path, config));
  // Removal got config and place() wraps the same folder, so restore looks where removal kept its
  // copy.
  const auto restored = profile::restore(path, false, place());
  ASSERT_TRUE(restored);
  EXPECT_EQ(testing::read_bytes(path), before);
}

// Checks the report for a whole agent: error, changed, and kept, the paths where our hook is still
// present.
TEST_F(Removal, KindRemovalReportsWhatKeepsOurHooks) {
  // Grok's second location goes with the first.
  const fs::path grok = home / ".grok" / "hooks" / "tam-boa.json";
  put(grok, formatted(R"({"hooks":{"Stop":[{"hooks":[{"command":")" + hook_program + R"( Stop","env":{"TAM_BOA_HOOK":"grok"}}]}]}})"));
  // Only the JSON path is passed to the call below, yet this block must be cut as well. It is
  // empty, so the markers alone are enough to have it removed.
  put(home / ".grok" / "config.toml", "x = 1\n# tam-boa-begin\n# tam-boa-end\n");
  auto report = remove_kind_hooks(AgentKind::grok, grok, config);
  EXPECT_FALSE(report.error);
  EXPECT_TRUE(report.kept.empty());
  EXPECT_FALSE(fs::exists(grok)) << "the program's own file goes once empty";
  EXPECT_EQ(testing::read_bytes(home / ".grok" / "config.toml"), "x = 1\n");
  // A plugin that removal does not understand keeps our hook: reported.
  const fs::path kilo = home / ".config" / "kilo" / "plugins" / "tam-boa.js";
  // This text has our file name and starts our program, but no header line, so it cannot be taken
  // for the plugin as written.
  put(kilo, "spawn('" + hook_program + "', ['-e', 'kilo']);\nmodule.exports = {};\n");
  report = remove_kind_hooks(AgentKind::kilo, kilo, config);
  EXPECT_FALSE(report.changed);
  // Stops here on a wrong size, because front() on an empty vector is undefined.
  ASSERT_EQ(report.kept.size(), 1u);
  EXPECT_EQ(report.kept.front(), kilo);
}

TEST(OwnHookForms, ClineShellScriptsAreRecognised) {
  // The complete script text, not a single command line, is what the recognisers below receive.
  const std::string script = profile::cline_script("/h/Documents/Cline/Hooks/PreToolUse",
                                                   hook_program + " -e cline PreToolUse", "PreToolUse");
  EXPECT_TRUE(is_own_hook_command(script));
  EXPECT_TRUE(contract::command_matches(script, "cline"));
  // The command searched for has no event word, while the script's command ends in PreToolUse; it
  // must be found all the same.
  EXPECT_TRUE(contract::find_hook_command(script, "cline", hook_program + " -e cline"));
  EXPECT_FALSE(contract::command_matches(script, "codex"));
  // The agent arguments alone prove nothing: the program that is run must be ours.
  EXPECT_FALSE(is_own_hook_command("printf x | '/usr/bin/audit' '-e' 'cline'"));
}

TEST(OwnHookForms, WrittenEntries) {
  struct Row {
    const char* entry;
    bool own;
  };
  // An entry is ours when both the program and its arguments fit. The /opt folder differs from the
  // one in hook_program, so the folder does not decide. Our program with --version fails on the
  // arguments, and audit with -e copilot fails on the program.
  const Row rows[] = {
      {R"({"exec":"/opt/tam-boa-hook","args":["-e","copilot"]})", true},
      {R"({"command":"/opt/tam-boa-hook","args":["-e","claude"]})", true},
      {R"({"action":{"type":"command","command":"/opt/tam-boa-hook -e kiro Stop"}})", true},
      {R"({"exec":"/opt/tam-boa-hook","args":["--version"]})", false},
      {R"({"exec":"/usr/bin/audit","args":["-e","copilot"]})", false},
      {R"({"action":{"command":"/usr/bin/x"}})", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_own_written_entry(nlohmann::ordered_json::parse(row.entry)), row.own) << row.entry;
  }
}

}  // namespace
}  // namespace tamboa::hook_match
