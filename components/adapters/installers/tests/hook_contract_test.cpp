/*
 * Checks how hook text is recognised as ours for a given agent, and whether a hook file has the
 * setting that blocks when a hook fails. Two tables feed command_matches and find_hook_command
 * with text as it appears in settings files, scripts and JSON. The last test writes small files
 * into a temporary home and asks has_fail_closed about them.
 */
#include "adapters/installers/hook_contract.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_home.hpp"

namespace tamboa::contract {
namespace {

namespace fs = std::filesystem;

TEST(CommandMatches, NamedAndPathForms) {
  struct Row {
    const char* text;
    const char* agent;
    bool matches;
  };
  // A match needs both our program and the agent, the latter after -e, as the word after
  // tamboa-hook, or in TAM_BOA_HOOK. The agent must be a whole word, so clinex and cline-x do not
  // count as cline. Case is ignored after -e but not after the bare tamboa-hook name. An empty
  // agent matches nothing.
  const Row rows[] = {
      {R"($psi.FileName = 'C:\Users\ann\AppData\Local\TamBoa\bin\tam-boa-hook.exe'; -e cline)", "cline", true},
      {R"("C:\Users\ann\AppData\Local\TamBoa\bin\tam-boa-hook.exe" -e cline)", "cline", true},
      {R"("C:\Users\ann\AppData\Local\TamBoa\bin\tam-boa-hook.exe" -e clinex)", "cline", false},
      {R"("C:\Users\ann\AppData\Local\TamBoa\bin\tam-boa-hook.exe" -e cline-x)", "cline", false},
      {R"({"exec":"/opt/tam-boa-desktop","args":["-e", "codex"]})", "codex", true},
      {R"({"env":{"TAM_BOA_HOOK":"gemini"},"command":"C:\\x\\tam-boa-hook.exe"})", "gemini", true},
      {R"({"env":{"TAM_BOA_HOOK":"grok"},"command":"C:\\x\\tam-boa-hook.exe"})", "gemini", false},
      {R"(TAM_BOA_HOOK = "kimi" /opt/tam-boa-hook)", "kimi", true},
      {"tamboa-hook codex", "codex", true},
      {"tamboa-hook.exe codex", "codex", true},
      {R"(tamboa-hook-console.exe "codex")", "codex", true},
      {"tamboa-hook claude", "codex", false},
      {"tamboa-hook Codex", "codex", false},
      {R"(const hookExe = "tamboa-hook"; const hookArg = "amp";)", "amp", true},
      {"/opt/tam-boa-hook -e CODEX Stop", "codex", true},
      {"/usr/bin/audit -e codex", "codex", false},
      {"/opt/tam-boa-hook -e codex", "", false},
  };
  for (const auto& row : rows) EXPECT_EQ(command_matches(row.text, row.agent), row.matches) << row.text;
}

TEST(FindHookCommand, TheExpectedExecutableMustBeTheOneThatRuns) {
  // The rows keep pointers into this string, so it has to outlive them.
  const std::string expected = R"("C:/Users/ann/AppData/Local/TamBoa/bin/tam-boa-hook.exe" -e codex)";
  struct Row {
    const char* text;
    const char* expected;
    bool found;
  };
  // Paths compare without regard to case, slash direction or repeated escaping, so the first row
  // equals the expected path. A bare expected name accepts only the bare name: a copy in another
  // directory could be a different program. Equality alone is not enough either, as the audit row
  // shows.
  const Row rows[] = {
      {R"({"command":"\"C:\\\\USERS\\\\ann\\\\AppData\\\\Local\\\\TamBoa\\\\bin\\\\tam-boa-hook.exe\" -e codex Stop"})",
       expected.c_str(), true},
      {R"(C:\Users\bob\old\tam-boa-hook.exe -e codex)", expected.c_str(), true},  // still names the program
      {"tamboa-hook codex", "tamboa-hook codex", true},
      {R"(C:\old\tamboa-hook.exe codex)", "tamboa-hook codex", false},
      {"/opt/old/tamboa-hook codex", "tamboa-hook codex", false},
      {"/home/ann/.local/share/TamBoa/bin/tam-boa-hook -e codex SessionStart",
       "/home/ann/.local/share/TamBoa/bin/tam-boa-hook -e codex", true},
      {"/usr/bin/audit -e codex", "/usr/bin/audit -e codex", false},
      {"tamboa-hook codex", "", false},  // no program file named
  };
  for (const auto& row : rows) EXPECT_EQ(find_hook_command(row.text, "codex", row.expected), row.found) << row.text;
}

// Adds nothing to the temporary home; it gives the test its own suite name.
class FailClosed : public testing::TempHome {};

TEST_F(FailClosed, OnlyCursorFilesNeedTheSetting) {
  // The closing brace is left off so that each file can add its own members before it.
  const std::string hook = R"({"command":"/opt/tam-boa-hook -e cursor stop")";
  fs::create_directories(home / ".cursor");
  fs::create_directories(home / ".codex");
  testing::write_bytes(home / ".cursor/hooks.json", hook + "}");
  testing::write_bytes(home / ".cursor/set.json", hook + ", \"failClosed\": true}");
  testing::write_bytes(home / ".codex/hooks.json", R"({"command":"/opt/tam-boa-hook -e codex Stop"})");
  struct Row {
    fs::path file;
    const char* agent;
    bool found, closed;
  };
  // The codex file lacks the setting and still reports closed, because the setting is only asked
  // of Cursor. When no hook is found, or the file is missing, both answers are false and there is
  // no error.
  const Row rows[] = {
      {home / ".cursor/hooks.json", "cursor", true, false},
      {home / ".cursor/set.json", "cursor", true, true},
      {home / ".codex/hooks.json", "codex", true, true},
      {home / ".codex/hooks.json", "cursor", false, false},
      {home / "missing.json", "cursor", false, false},
  };
  for (const auto& row : rows) {
    const auto check = connect::has_fail_closed(row.file, row.agent);
    EXPECT_EQ(check.hook_found, row.found) << row.file;
    EXPECT_EQ(check.fail_closed, row.closed) << row.file;
  }
}

}  // namespace
}  // namespace tamboa::contract
