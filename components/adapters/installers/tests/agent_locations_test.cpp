/*
 * Checks where each agent's file is looked up and which folders are refused as a test folder. The
 * tests set environment variables and files in a temporary home, call the lookup, and compare the
 * path or the exact refusal text. The lookups follow the environment as it is at the time of the
 * call, so a variable set for one check still holds for the next and the order of steps within a
 * test matters. The last tests compare paths as text and derive Cline's further files from its
 * main script.
 */
#include "adapters/installers/agent_locations.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/support/temp_home.hpp"

namespace tamboa::profile {
namespace {

namespace fs = std::filesystem;
using testing::write_bytes;
using K = AgentKind;

class Locations : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // Values from the developer's own shell would change the results: USERPROFILE wins over HOME,
    // and a set test folder would spoil the check for an unset one. The base set-up runs first.
    for (const char* name : {"USERPROFILE", "TAM_BOA_PROFILE_DIR"}) ::unsetenv(name);
  }
  // The folder is given as the guard names it: relative to the home, such as .codex, or as a full
  // path for Devin's folder outside the home.
  std::string refusal(const std::string& folder) const {
    return "Refusing to write " + folder + ". Point TAM_BOA_PROFILE_DIR at a test folder.";
  }
};

// The first path is relative to the home folder, the second to the test folder.
struct Row {
  K kind;
  const char* home;
  const char* test;
};
// Kinds that share one file in the home, such as codex and codex_app or the three Claude kinds,
// still get separate folders under the test folder. The vscode file needs a name of its own in the
// home because it lies beside Copilot's; in the test folder it has its own folder and takes the
// common name.
const Row table[] = {
    {K::codex, ".codex/hooks.json", "codex/hooks.json"},
    {K::codex_app, ".codex/hooks.json", "codex-app/hooks.json"},
    {K::gemini, ".gemini/settings.json", "gemini/settings.json"},
    {K::grok, ".grok/hooks/tam-boa.json", "grok/hooks/tam-boa.json"},
    {K::copilot, ".copilot/hooks/tam-boa.json", "copilot/hooks/tam-boa.json"},
    {K::cursor, ".cursor/hooks.json", "cursor/hooks.json"},
    {K::cursor_cli, ".cursor/hooks.json", "cursor-cli/hooks.json"},
    {K::claude, ".claude/settings.json", "claude/settings.json"},
    {K::claude_ide, ".claude/settings.json", "claude-ide/settings.json"},
    {K::claude_desktop, ".claude/settings.json", "claude-desktop/settings.json"},
    {K::vscode, ".copilot/hooks/tam-boa-vscode.json", "vscode/hooks/tam-boa.json"},
    {K::windsurf, ".codeium/windsurf/hooks.json", "windsurf/hooks.json"},
    {K::antigravity, ".gemini/config/hooks.json", "antigravity/hooks.json"},
    {K::cline, "Documents/Cline/Hooks/PreToolUse", "cline/hooks/PreToolUse"},
    {K::opencode, ".config/opencode/plugins/tam-boa.js", "opencode/plugins/tam-boa.js"},
    {K::kilo, ".config/kilo/plugins/tam-boa.js", "kilo/plugins/tam-boa.js"},
    {K::factory, ".factory/hooks.json", "factory/hooks.json"},
    {K::amp, ".config/amp/plugins/tam-boa.js", "amp/plugins/tam-boa.js"},
    {K::qwen, ".qwen/settings.json", "qwen/settings.json"},
    {K::qoder, ".qoder/settings.json", "qoder/settings.json"},
    {K::codebuddy, ".codebuddy/settings.json", "codebuddy/settings.json"},
    {K::devin, ".config/devin/config.json", "devin/config.json"},  // under the configuration base
    {K::kimi, ".kimi-code/config.toml", "kimi/config.toml"},
    {K::kiro, ".kiro/hooks/tam-boa.json", "kiro/hooks/tam-boa.json"},
    {K::mistral, ".vibe/hooks.toml", "mistral/hooks.toml"},
    {K::pi, ".pi/agent/extensions/tam-boa.js", "pi/agent/extensions/tam-boa.js"},
    {K::hermes, ".hermes/config.yaml", "hermes/config.yaml"},
};

TEST_F(Locations, EveryKindHasItsHomeFileAndItsTestFolderFile) {
  // Pins the number of rows, so one that is dropped by accident is noticed.
  ASSERT_EQ(std::size(table), 27u);
  for (const auto& row : table) {
    const auto path = config_path(row.kind);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, home / row.home) << agent_kind::canonical_id(row.kind);
    // The flag selects Grok's config.toml; the table holds the entries without it, and the two
    // lines after the loop cover Grok with it.
    EXPECT_EQ(test_folder_entry(row.kind, false), row.test);
  }
  EXPECT_EQ(home_entry(K::grok, true), ".grok/config.toml");
  EXPECT_EQ(test_folder_entry(K::grok, true), "grok/config.toml");
}

TEST_F(Locations, HomeFolderComesFromUserProfileThenHome) {
  ::setenv("USERPROFILE", "/profiles/ann", 1);
  // HOME is still set here, so this shows that USERPROFILE goes first.
  EXPECT_EQ(*config_path(K::codex), "/profiles/ann/.codex/hooks.json");
  EXPECT_EQ(*config_path(K::devin), home / ".config/devin/config.json") << "Devin ignores the home folder";
  for (const char* unusable : {"", "relative/home"}) {
    ::setenv("USERPROFILE", unusable, 1);
    // A USERPROFILE that is set but empty or relative is an error and does not fall back to HOME,
    // which is still usable at this point.
    EXPECT_EQ(config_path(K::codex).error(), "The home directory is not set.") << unusable;
  }
  ::unsetenv("USERPROFILE");
  ::unsetenv("HOME");
  EXPECT_EQ(config_path(K::claude).error(), "The home directory is not set.");
  // Devin's file hangs on the configuration base, so its error names that base and not the home
  // folder.
  EXPECT_EQ(config_path(K::devin).error(), "APPDATA is not set.");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  // An absolute configuration base is enough for Devin even with no home variable set.
  EXPECT_EQ(*config_path(K::devin), "/xdg/devin/config.json");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("USERPROFILE", "/profiles/ann", 1);
  // A relative base counts as unset. HOME is gone by now, and USERPROFILE, though usable, is not
  // consulted.
  EXPECT_EQ(config_path(K::devin).error(), "APPDATA is not set.") << "a home folder does not stand in for it";
}

TEST_F(Locations, GrokMovesToConfigTomlOnlyByTheStatusFileOfTheNamedFolder) {
  // With no status file the hooks file is the default.
  EXPECT_EQ(*config_path(K::grok), home / ".grok/hooks/tam-boa.json");
  fs::create_directories(config);
  struct Case {
    const char* status;
    bool toml;
  };
  // Only the exact string in an object counts: another case, a boolean, a list or broken JSON all
  // mean the default, without an error.
  for (const auto& c : {Case{R"({"grokHookLocation":"config-toml"})", true},
                        Case{R"({"grokHookLocation":"Config-Toml"})", false},
                        Case{R"({"grokHookLocation":true})", false}, Case{R"(["config-toml"])", false},
                        Case{"not json", false}}) {
    // The status file is replaced between calls in one process, so an answer remembered from the
    // first call would fail the second row.
    write_bytes(config / "agent-status.json", c.status);
    EXPECT_EQ(grok_uses_config_toml(), c.toml) << c.status;
    EXPECT_EQ(*config_path(K::grok), home / (c.toml ? ".grok/config.toml" : ".grok/hooks/tam-boa.json"));
  }
  // Puts the valid status back after the broken one, so the refusals below come from the folder
  // variable and not from the content.
  write_bytes(config / "agent-status.json", R"({"grokHookLocation":"config-toml"})");
  ::setenv("TAM_BOA_CONFIG_DIR", "   ", 1);
  // A folder name of blanks only counts as no folder named.
  EXPECT_FALSE(grok_uses_config_toml());
  ::unsetenv("TAM_BOA_CONFIG_DIR");
  ::setenv("XDG_CONFIG_HOME", config.parent_path().c_str(), 1);  // the default folder is not asked
  EXPECT_FALSE(grok_uses_config_toml());
}

TEST_F(Locations, TestFolderFromTheEnvironment) {
  // Unset and blank get different messages, since only the first needs the explanation of what to
  // set.
  EXPECT_EQ(test_folder_from_env().error(),
            "Set TAM_BOA_PROFILE_DIR to a test folder. Real agent config folders are refused.");
  ::setenv("TAM_BOA_PROFILE_DIR", "   ", 1);
  EXPECT_EQ(test_folder_from_env().error(), "TAM_BOA_PROFILE_DIR is empty.");
  ::setenv("TAM_BOA_PROFILE_DIR", ("  " + (home / "profile").string() + " \t").c_str(), 1);
  // Blanks and tabs around the value are cut off before it is used.
  EXPECT_EQ(*test_folder_from_env(), (home / "profile").string());
  ::setenv("TAM_BOA_PROFILE_DIR", (home / ".codex/t").c_str(), 1);
  // The value also passes through the guard, so a folder below a real agent folder is refused here
  // too.
  EXPECT_EQ(test_folder_from_env().error(), refusal(".codex"));
}

// The guard answers with a refusal text or with nothing. It has to see through spelling, links and
// parent folders, because a missed case would let a test write to the user's real settings.
TEST_F(Locations, GuardRefusesEveryRealAgentFolderAndAcceptsTheRest) {
  const std::string home_text = "TAM_BOA_PROFILE_DIR cannot be your home directory.";
  fs::create_directories(home / ".codex");
  fs::create_directories(home / "elsewhere");
  // By its text this path lies in a harmless folder; only following the link shows that it ends in
  // .codex.
  fs::create_symlink(home / ".codex", home / "elsewhere" / "link");
  struct Case {
    fs::path target;
    std::string refused;  // empty: accepted
  };
  // Paths are compared by whole components, so .configs is accepted although it starts with
  // .config. A folder that contains a real one is refused as well, such as Documents or the root,
  // and "//./" and ".." are resolved before comparing.
  const Case cases[] = {
      {home, home_text},
      {home.string() + "/", home_text},
      {home.string() + "//./", home_text},
      {home / ".config" / "x", refusal(".config")},
      {home / ".configs", ""},
      {home / "profile", ""},
      {home / "Documents" / "Cline" / "Hooks", refusal("Documents/Cline")},
      {home / "Documents" / "cline", ""},  // another folder here
      {home / "Documents", refusal("Documents/Cline")},  // holds a real folder
      {home.parent_path(), refusal(".claude")},
      {"/", refusal(".claude")},
      {home / "elsewhere" / "link" / "t", refusal(".codex")},
      {home / "elsewhere" / ".." / ".codex" / "t", refusal(".codex")},
      {home / "elsewhere", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(guard_test_folder(c.target).value_or(""), c.refused) << c.target;

  // Devin's folder under a configuration base outside the home folder.
  const fs::path xdg = home.string() + "-xdg";
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  // This base lies beside the temporary home, not in it, so the test removes it itself further
  // down.
  fs::create_directories(xdg);
  EXPECT_EQ(guard_test_folder(xdg / "devin" / "t").value_or(""), refusal((xdg / "devin").string()));
  // The base is refused because Devin's folder would lie in it, while its other subfolders are
  // accepted.
  EXPECT_EQ(guard_test_folder(xdg).value_or(""), refusal((xdg / "devin").string()));
  EXPECT_EQ(guard_test_folder(xdg / "other").value_or(""), "");
  fs::remove_all(xdg);

  ::unsetenv("HOME");
  // Without a home the real folders cannot be worked out, so even a harmless path is refused.
  EXPECT_EQ(guard_test_folder("/tmp/t").value_or(""), "The home directory is not set, so nothing was written.");
}

// These paths need not exist. Inside is strict, so a folder is not inside itself even when written
// with a slash at the end, and /a/bc is not inside /a/b although the text begins the same.
TEST(PathComparisons, TrailingSlashesOnlyAreIgnored) {
  EXPECT_TRUE(same_path("/a/b/", "/a/b"));
  EXPECT_FALSE(same_path("/a/B", "/a/b"));
  EXPECT_TRUE(path_inside("/a/b/c", "/a/b"));
  EXPECT_TRUE(path_inside("/a", "/"));
  EXPECT_FALSE(path_inside("/a/b", "/a/b/"));
  EXPECT_FALSE(path_inside("/a/bc", "/a/b"));
}

TEST_F(Locations, ClineExtraFiles) {
  struct Case {
    fs::path script;
    std::optional<fs::path> plugin;
  };
  // A lower-case hooks folder under cline, in any case, is the test layout and puts the plugin
  // beside it; the rows with Hooks or HOOKS lead to .cline in the home. Another script name,
  // another folder or a relative path gives no plugin.
  const Case cases[] = {
      {"/t/cline/hooks/PreToolUse.ps1", fs::path("/t/cline/plugins/tam-boa.js")},
      {"/t/CLINE/hooks/PreToolUse", fs::path("/t/CLINE/plugins/tam-boa.js")},
      {home / "Documents/Cline/Hooks/PreToolUse", home / ".cline/plugins/tam-boa.js"},
      {"/t/cline/Hooks/PreToolUse.ps1", home / ".cline/plugins/tam-boa.js"},
      {"/t/x/HOOKS/PreToolUse.sh", home / ".cline/plugins/tam-boa.js"},
      {"/t/cline/hooks/other.ps1", std::nullopt},
      {"/t/cline/scripts/PreToolUse", std::nullopt},
      {"hooks/PreToolUse", std::nullopt},
      {"PreToolUse", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cline_plugin_dir(c.script), c.plugin) << c.script;

  // Turns the paths into strings so that whole lists can be compared, order included.
  const auto names = [](const fs::path& script) {
    std::vector<std::string> out;
    for (const auto& p : cline_script_files(script)) out.push_back(p.string());
    return out;
  };
  // The further scripts lie beside PreToolUse in a fixed order and take over its extension: .sh
  // gives .sh, and none gives none. PreToolUse itself is not in the list.
  EXPECT_EQ(names("/X/PreToolUse.sh"), (std::vector<std::string>{"/X/UserPromptSubmit.sh", "/X/PostToolUse.sh",
                                                                  "/X/TaskComplete.sh", "/X/TaskCancel.sh",
                                                                  "/X/TaskStart.sh"}));
  EXPECT_EQ(names("/X/PreToolUse").front(), "/X/UserPromptSubmit") << "Cline runs the bare event name";
  EXPECT_EQ(names("/X/PreToolUse.ps1").back(), "/X/TaskStart.ps1");
  // A script with another name, or one without a folder, has no further files.
  EXPECT_TRUE(names("/X/other").empty());
  EXPECT_TRUE(names("PreToolUse").empty());
}

}  // namespace
}  // namespace tamboa::profile
