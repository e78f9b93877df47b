// Agent detection against a machine made of fixture trees: a temporary
// home with agents' folders, stub programs on a PATH of the test's own,
// an npm prefix, .desktop files in temporary XDG data folders, and stub
// snap and flatpak programs (one of which never ends).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/native/connect/detect.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::detect {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::write_bytes;

// Each test plants files and stub programs in a fresh home, then checks what detect_agents
// reports, or calls walk_dir and hook_states directly. The fixture points PATH, the XDG data
// folders and the npm prefix into that home, so agents installed on the real machine stay out of
// the results. These settings belong to the whole process, so they must be in place before a
// detection call. The answer holds one row per known agent, present or not, and the list below
// fixes the order of those rows.
const std::vector<std::string> table_order{
    "claude", "codex", "gemini", "grok",  "copilot", "cursor", "windsurf", "antigravity", "cline",
    "kilo",   "opencode", "augment", "amp", "factory", "kiro", "trae",     "qwen",        "junie",
    "goose",  "crush",  "kimi",   "devin", "qoder",   "codebuddy", "mistral", "pi",      "hermes"};

class Detection : public testing::TempHome {
 protected:
  void SetUp() override {
    // Runs first because the paths set below hang from home.
    TempHome::SetUp();
    // Copied into a string, as the pointer from getenv may not survive the setenv below. The
    // fallback covers an unset PATH, since a std::string cannot be built from null.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    // The only folder on PATH during a test, so a bare program name resolves to a stub put here or
    // to nothing.
    bin = home / "bin";
    fs::create_directories(bin);
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home / "sysdata").c_str(), 1);
    ::setenv("NPM_CONFIG_PREFIX", (home / "npm").c_str(), 1);
    ::unsetenv("npm_config_prefix");
    options.child_limit = 300ms;
  }
  void TearDown() override {
    ::setenv("PATH", saved_path.c_str(), 1);
    // Later tests in the same process start with these two absent, whatever they held before.
    for (const char* name : {"XDG_DATA_DIRS", "NPM_CONFIG_PREFIX"}) ::unsetenv(name);
    TempHome::TearDown();
  }

  void file(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    write_bytes(path, bytes);
  }
  void program(const fs::path& path, const std::string& body) {
    file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }

  // "name: evidence" of each surface, in order.
  static std::vector<std::string> surfaces_of(const std::vector<DetectedAgent>& found, const std::string& id) {
    // An id missing from found gives the same empty list as an agent without surfaces, so a caller
    // that expects an empty list has to check the ids as well.
    std::vector<std::string> out;
    for (const auto& agent : found) {
      if (agent.id != id) continue;
      for (const auto& s : agent.surfaces) out.push_back(s.name + ": " + s.evidence);
    }
    return out;
  }

  std::string saved_path;
  fs::path bin;
  DetectOptions options;
};

TEST_F(Detection, NothingInstalledAnswersTheTwentySevenRowsInOrderAllAbsent) {
  const auto found = detect_agents(options);
  // Stops the test on a wrong count: the loop uses the same index into table_order and would run
  // past its end at a 28th row.
  ASSERT_EQ(found.size(), 27u);
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].id, table_order[i]);
    EXPECT_FALSE(found[i].present) << found[i].id;
    EXPECT_TRUE(found[i].surfaces.empty()) << found[i].id;
  }
  EXPECT_EQ(detected_json({found[0]}), R"([{"id":"claude","present":false,"surfaces":[]}])");
}

TEST_F(Detection, EachSourceShowsItsSurfaceAndTheRulesLeaveOutWhatDoesNotCount) {
  for (const char* name : {"claude", "codex", "gemini"}) program(bin / name, "exit 0");
  program(bin / "snap", "echo 'Name  Version  Rev  Tracking'\necho 'opencode  1.2  7  latest/stable'");
  // Never ends: cut at the child limit, and the rows are still answered.
  program(bin / "flatpak", "exec sleep 600");
  // A second piece of evidence for a surface the PATH stub already shows: claude gets one "CLI:
  // PATH, npm shim", not two CLI surfaces.
  file(home / "npm" / "bin" / "claude");

  file(home / ".codex" / "config.toml");                      // a file: counts
  fs::create_directories(home / ".gemini" / "empty");         // empty folder: does not
  file(home / ".gemini" / "Skills" / "skill.md");             // inside skills: does not
  file(home / ".grok" / "a" / "b" / "c" / "d" / "hooks.json");  // four levels down: counts
  file(home / ".kiro" / "a" / "b" / "c" / "d" / "e" / "deep");  // five levels down: does not
  file(home / "elsewhere" / "settings.json");
  fs::create_directories(home / ".qwen");
  fs::create_directory_symlink(home / "elsewhere", home / ".qwen" / "linked");  // links are not followed

  // Two versions of one extension, in different letter case, give claude a single VS Code surface.
  file(home / ".vscode" / "extensions" / "Anthropic.Claude-Code-2.0.1" / "package.json");
  file(home / ".vscode" / "extensions" / "anthropic.claude-code-2.1.0" / "package.json");
  file(home / ".vscode" / "extensions" / "saoudrizwan.claude-dev-3.4.0" / "package.json");
  // Counts for two agents: codex gains a Cursor extension, and the file, two folders below
  // .cursor, is also the config folder evidence for cursor.
  file(home / ".cursor" / "extensions" / "openai.chatgpt-1.0" / "package.json");

  file(home / "data" / "applications" / "windsurf.desktop");
  file(home / "sysdata" / "applications" / "Gemini CLI.desktop");
  // Neither this entry nor the clinetools one adds a surface below, so sharing a word with an
  // agent is not enough to match.
  file(home / "sysdata" / "applications" / "Claude Code.desktop");
  file(home / "sysdata" / "applications" / "clinetools cli.desktop");

  const auto found = detect_agents(options);
  ASSERT_EQ(found.size(), 27u);
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].id, table_order[i]);

  struct Want {
    std::string id;
    std::vector<std::string> surfaces;
  };
  // The opencode row rests on the snap listing alone, as no file is planted for it.
  const std::vector<Want> wants{
      {"claude", {"CLI: PATH, npm shim", "VS Code extension: extension"}},
      {"codex", {"CLI: PATH, config folder", "Cursor extension: extension"}},
      {"gemini", {"CLI: PATH, uninstall entry"}},
      {"grok", {"CLI: config folder"}},
      {"copilot", {}},
      {"cursor", {"Desktop app: config folder"}},
      {"windsurf", {"Desktop app: install folder or uninstall entry"}},
      {"cline", {"VS Code extension: extension"}},
      {"opencode", {"Desktop app: install folder or uninstall entry"}},
      {"kiro", {}},
      {"qwen", {}},
  };
  for (const auto& want : wants) {
    EXPECT_EQ(surfaces_of(found, want.id), want.surfaces) << want.id;
  }
  int present = 0;
  for (const auto& agent : found) present += agent.present ? 1 : 0;
  // The eight are claude, codex, gemini, grok, cursor, windsurf, cline and opencode. The total
  // also catches an agent outside wants, such as kilo, turning up by mistake.
  EXPECT_EQ(present, 8);

  // The published form of one row, keys in their order.
  EXPECT_EQ(detected_json({found[3]}),
            R"([{"id":"grok","present":true,"surfaces":[{"name":"CLI","present":true,"evidence":"config folder","support":"dorvel"}]}])");
}

TEST_F(Detection, TheWalkLooksFourLevelsDownAndSkipsSkillsAndLinks) {
  struct Case {
    std::string name;
    std::vector<std::string> files;
    bool counts;
  };
  // Levels count folders below the root: 1/2/3/4/f lies in a level 4 folder and is found,
  // 1/2/3/4/5/f in a level 5 folder and is not. A skills folder is skipped below the top level
  // too, as sub/Skills/h shows, but it hides only its own contents.
  const std::vector<Case> cases{
      {"empty", {}, false},
      {"file", {"a.json"}, true},
      {"depth4", {"1/2/3/4/f"}, true},
      {"depth5", {"1/2/3/4/5/f"}, false},
      {"skills", {"skills/f", "SKILLS/g", "sub/Skills/h"}, false},
      {"beside-skills", {"skills/f", "sub/g"}, true},
  };
  for (const auto& c : cases) {
    const fs::path root = home / "walk" / c.name;
    // The empty case plants no file, so without this it would test a missing folder instead.
    fs::create_directories(root);
    for (const auto& f : c.files) file(root / f);
    EXPECT_EQ(walk_dir(root, 0), c.counts) << c.name;
  }
  file(home / "target" / "f");
  fs::create_directories(home / "walk" / "links");
  fs::create_directory_symlink(home / "target", home / "walk" / "links" / "dir");
  fs::create_symlink(home / "target" / "f", home / "walk" / "links" / "file");
  EXPECT_FALSE(walk_dir(home / "walk" / "links", 0));
  EXPECT_FALSE(walk_dir(home / "walk" / "missing", 0));
  // This folder holds a.json and counted when walked from 0. Starting at 5 puts it past the fourth
  // level, so the same file no longer counts.
  EXPECT_FALSE(walk_dir(home / "walk" / "file", 5));
}

TEST_F(Detection, HookStatesOfAnUnknownOrUnconnectedAgentAreAllFalse) {
  // foo is not in table_order and the other three are, yet all four get a default state.
  for (const char* id : {"trae", "foo", "codex", "cline"}) {
    EXPECT_EQ(hook_states(id, options), AgentHookState{}) << id;
  }
}

}  // namespace
}  // namespace tamboa::detect
