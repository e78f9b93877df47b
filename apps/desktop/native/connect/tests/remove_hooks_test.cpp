/*
 * Lays agent files in a temporary home, takes the program's hooks out again and compares what
 * remains byte for byte. The files come either from connect(), which goes through the same plan
 * and apply pair as a real connection, or from handwritten text. An empty answer of
 * remove_all_hooks only says that no agent was reported as kept, and it also comes back when
 * nothing was attempted, so the tests look at the files or the log as well. Tests that expect a
 * removal call use_real_configuration first, because a set TAM_BOA_CONFIG_DIR makes it refuse.
 */
#include "desktop/native/connect/remove_hooks.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "adapters/installers/hook_program.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/connect/hook_pause.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::connect {
namespace {

namespace fs = std::filesystem;
using K = AgentKind;

// Written into agent files as text only; no test here creates or runs this program.
const std::string hook_path = "/home/ann/.local/share/TamBoa/bin/tam-boa-hook";

class RemoveHooks : public testing::TempHome {
 protected:
  // The real configuration folder of this home, not a test profile.
  void use_real_configuration() {
    ::unsetenv("TAM_BOA_CONFIG_DIR");
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    // A filled real_config is also what switches connect() to this folder.
    real_config = home / ".config" / "TamBoa";
  }
  // Plans and then applies with the plan's own digest, as a page would after its preview. The
  // ASSERT lines leave only this helper, so a calling test carries on after a failure here.
  void connect(K kind) {
    const fs::path file = *profile::config_path(kind);
    // Grok gets the bare program path, while every other kind names its agent after -e.
    const std::string command = kind == K::grok ? hook_path : hook_path + " -e " + std::string(profile::agent_word(kind));
    const profile::ProfilePlace place{real_config.empty() ? config : real_config};
    const auto preview = profile::plan(kind, file, command, false, place);
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->blocked) << *preview->blockedReason;
    ASSERT_TRUE(profile::apply(kind, file, preview->diffHash, command, false, place));
  }
  // Maps each regular file below the home to its bytes, so comparing two maps finds added, lost
  // and altered files at once. Folders are not recorded, and an empty one left behind goes
  // unnoticed.
  std::map<std::string, std::string> agent_files() const {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), home).string();
      // The program's own settings and logs change during a removal and would spoil the
      // comparison. The test is by prefix, so a file such as config.json directly in the home
      // would be skipped too.
      if (rel.starts_with("config") || rel.starts_with(".config/TamBoa")) continue;
      if (it->is_regular_file()) files[rel] = testing::read_bytes(it->path());
    }
    return files;
  }
  std::string log_of(const fs::path& folder) {
    // Lines still waiting in the log writer would otherwise be missing from the file.
    diag::flush_logs();
    return testing::read_bytes(folder / "logs" / "dorvel.log");
  }
  fs::path real_config;
};

// The empty list stands for a refusal here, not for a finished removal; the unchanged files and
// the log line tell the two apart. The command-line mode still answers 0.
TEST_F(RemoveHooks, RefusedWhileATestProfileIsSet) {
  connect(K::codex);
  const auto before = agent_files();
  EXPECT_TRUE(remove_all_hooks().empty());
  EXPECT_EQ(agent_files(), before);
  EXPECT_NE(log_of(config).find("hook-remove refused reason=test-profile"), std::string::npos);
  EXPECT_EQ(remove_agent_hooks_mode(), 0);
}

TEST_F(RemoveHooks, EveryAgentOfTheListLosesOurHooks) {
  use_real_configuration();
  for (K kind : {K::claude, K::codex, K::cursor, K::grok, K::gemini, K::copilot, K::windsurf, K::antigravity, K::cline,
                 K::opencode}) {
    connect(kind);
  }
  // Grok has a second place besides its hook file: a marked block in config.toml, of which only
  // the user's line may stay.
  fs::create_directories(home / ".grok");
  testing::write_bytes(home / ".grok" / "config.toml", "x = 1\n# tam-boa-begin\n# tam-boa-end\n");
  // A plugin file removal does not understand keeps our hook: reported.
  const fs::path kilo = *profile::config_path(K::kilo);
  fs::create_directories(kilo.parent_path());
  const std::string plugin = "spawn('" + hook_path + "', ['-e', 'kilo']);\nmodule.exports = {};\n";
  testing::write_bytes(kilo, plugin);
  EXPECT_EQ(remove_all_hooks(), std::vector<std::string>{"kilo"});
  // The whole remaining content of the home: files that connect() created must be gone, not merely
  // emptied.
  std::map<std::string, std::string> expected{{".grok/config.toml", "x = 1\n"},
                                              {".config/kilo/plugins/tam-boa.js", plugin}};
  EXPECT_EQ(agent_files(), expected);
  EXPECT_NE(log_of(real_config).find("hook-remove kept agent=kilo"), std::string::npos);
  // A filled answer is the reason for the failure; Codex, already without our hooks, gives none.
  EXPECT_FALSE(remove_agent_hooks_for(K::kilo)->empty());
  EXPECT_FALSE(remove_agent_hooks_for(K::codex));
  // Twice: nothing changes.
  EXPECT_EQ(remove_all_hooks(), std::vector<std::string>{"kilo"});
  EXPECT_EQ(agent_files(), expected);
}

TEST_F(RemoveHooks, EntriesRunningTheHookProgramByItsFormerBuildNameGoToo) {
  use_real_configuration();
  // Hooks set up by hand from the README of the time, beside a user's own.
  const std::string old = "/home/ann/src/build/release/apps/hook/tam_boa_hook";
  const std::string mine = R"({"type":"command","command":"/usr/bin/notify-send done"})";
  // Two layouts: for Claude our entry shares a group with the user's, so only the entry may go;
  // for Codex it has a group of its own and names the program without a path.
  const struct {
    K kind;
    std::string text;
  } rows[] = {
      {K::claude, R"({"hooks":{"Stop":[{"matcher":"*","hooks":[{"type":"command","command":")" + old +
                      R"( -e claude"},)" + mine + R"(]}]},"theme":"dark"})"},
      {K::codex, R"({"hooks":{"Stop":[{"hooks":[)" + mine + R"(]},{"hooks":[{"type":"command","command":"tam_boa_hook -e codex Stop"}]}]}})"},
  };
  for (const auto& row : rows) {
    const fs::path file = *profile::config_path(row.kind);
    fs::create_directories(file.parent_path());
    testing::write_bytes(file, row.text);
  }
  EXPECT_TRUE(remove_all_hooks().empty()) << "nothing of ours is kept";
  for (const auto& row : rows) {
    const std::string after = testing::read_bytes(*profile::config_path(row.kind));
    EXPECT_EQ(after.find("tam_boa_hook"), std::string::npos) << after;
    EXPECT_NE(after.find("/usr/bin/notify-send done"), std::string::npos) << after;
  }
}

TEST_F(RemoveHooks, AgentsWhoseFilesCouldNotBeReadOrCleanedAreReportedAsKept) {
  use_real_configuration();
  // Too large to read: it may still run our hook.
  const fs::path codex = *profile::config_path(K::codex);
  fs::create_directories(codex.parent_path());
  // 17u << 20 is 17,825,792 spaces. Blanks after the closing brace leave the JSON valid, so size
  // alone stands in the way.
  testing::write_bytes(codex, "{\"hooks\": {\"Stop\": [{\"hooks\": [{\"command\": \"" + hook_path +
                                  " -e codex Stop\"}]}]}}" + std::string(17u << 20, ' '));
  // A member named twice: removal would lose the first value.
  const fs::path cursor = *profile::config_path(K::cursor);
  fs::create_directories(cursor.parent_path());
  const std::string twice = "{\"version\": 1, \"version\": 1, \"hooks\": {\"stop\": [{\"command\": \"" +
                            hook_path + " -e cursor stop\"}]}}\n";
  testing::write_bytes(cursor, twice);
  // Our marker text inside the user's multi-line string.
  const fs::path grok = home / ".grok" / "config.toml";
  fs::create_directories(grok.parent_path());
  // The marker stands between triple quotes, so it is part of the value of notes, and cutting from
  // it would damage the user's text.
  const std::string toml = "notes = \"\"\"\n# tam-boa-begin\n\"\"\"\nx = 1\n";
  testing::write_bytes(grok, toml);
  // Comparing vectors checks the order of the agents too.
  EXPECT_EQ(remove_all_hooks(), (std::vector<std::string>{"codex", "cursor", "grok"}));
  EXPECT_EQ(testing::read_bytes(cursor), twice);
  EXPECT_EQ(testing::read_bytes(grok), toml);
  const std::string log = log_of(real_config);
  for (const char* agent : {"codex", "cursor", "grok"}) {
    EXPECT_NE(log.find(std::string("hook-remove kept agent=") + agent), std::string::npos) << agent;
  }
  // The restore of one agent says why.
  EXPECT_EQ(
      remove_agent_hooks_for(K::grok),
      "refusing to write: a Tam Boa marker line stands inside a multi-line value of the file, so it was left "
      "untouched");
}

TEST_F(RemoveHooks, WithoutAHomeNothingChangesAndTheRestoreSaysWhy) {
  use_real_configuration();
  ::setenv("HOME", "relative", 1);
  // Nothing is reported as kept although nothing could be looked at; only the call for one agent
  // brings the failure to the user.
  EXPECT_TRUE(remove_all_hooks().empty());
  const auto error = remove_agent_hooks_for(K::codex);
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
}

TEST_F(RemoveHooks, TheQuitPauseRemovesFromOneFile) {
  use_real_configuration();
  connect(K::cursor);
  const fs::path cursor = *profile::config_path(K::cursor);
  // True means our hooks were taken out. The file held nothing else and goes with them, so the
  // second call finds nothing to do and answers false.
  EXPECT_TRUE(pause_remove_own_hooks(cursor.string()));
  EXPECT_FALSE(fs::exists(cursor));
  EXPECT_FALSE(pause_remove_own_hooks(cursor.string()));
  // Grok's two places are paired: given config.toml, the answer is its hook file. A path that
  // belongs to no such pair has no other location.
  EXPECT_EQ(pause_other_location((home / ".grok" / "config.toml").string()),
            (home / ".grok" / "hooks" / "tam-boa.json").string());
  EXPECT_FALSE(pause_other_location((home / "x.json").string()));
}

}  // namespace
}  // namespace tamboa::connect
