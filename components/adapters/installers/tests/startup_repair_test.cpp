/*
 * Runs the startup repair against a temporary home and checks the files it writes, the log lines
 * it produces and the offline cues it plays. The fixture replaces the log, the sound, the clock
 * and the hook command with callbacks on its own members, so a test prepares files, calls
 * startup_repair and reads those members back. Healthy hooks are made beforehand with the regular
 * plan and apply calls. Further tests cover the parts by themselves: the connected list, the cue's
 * clock, the health check and Grok's list of disabled hooks.
 */
#include "adapters/installers/startup_repair.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_status.hpp"
#include "adapters/installers/claude_settings.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/grok_compat.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "adapters/installers/offline_cue.hpp"
#include "installer_home.hpp"

namespace tamboa::install {
namespace {

namespace fs = std::filesystem;
using installers_test::formatted;
using Json = nlohmann::ordered_json;
using K = AgentKind;

struct Logged {
  std::string file;
  std::string line;
  bool operator==(const Logged&) const = default;
};

// The callbacks in options capture this and read the members when they are called, so a test may
// change clock_ms between two repairs and the next one sees the new time.
class StartupRepair : public installers_test::InstallerHome {
 protected:
  // The base class goes first because home and config are used right after it. PATH then points at
  // a folder that is never created, which keeps a codex installed on the machine out of the tests.
  void SetUp() override {
    InstallerHome::SetUp();
    // Copied into a string, because the pointer from getenv may no longer hold the old value once
    // setenv has run. With PATH unset, the fallback is what TearDown puts in place.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (home / "no-codex-here").c_str(), 1);
    // The line arrives as a view, so it is copied before being kept past the call.
    options.place = {config, [this](platform::LogFile file, std::string_view line) {
                       logged.push_back({std::string(platform::log_file_name(file)), std::string(line)});
                     }};
    // The health test looks for the program the commands run; it lies
    // outside the home so that the home holds only what the repair wrote.
    program_dir = testing::make_temp_folder("program");
    ASSERT_FALSE(program_dir.empty());
    hook_program = (program_dir / "tam-boa-hook").string();
    testing::write_bytes(hook_program, "#!/bin/sh\nexit 0\n");
    fs::permissions(hook_program, fs::perms::owner_all);
    options.hook_command = [this](K kind) { return installers::Answer<std::string>(command_for(kind)); };
    options.play_offline = [this] { ++cues; };
    options.now_ms = [this] { return clock_ms; };
    // The cue clock is normally shared; giving every test its own starting at 0 keeps one test's
    // cue from silencing the next one's.
    options.cue_clock = &cue_clock;
  }
  void TearDown() override {
    ::setenv("PATH", saved_path.c_str(), 1);
    // The error_code form does not throw, so a folder that can't be removed does not stop the base
    // class from cleaning up.
    std::error_code ec;
    fs::remove_all(program_dir, ec);
    InstallerHome::TearDown();
  }
  // Grok gets the bare program path; the other kinds get -e and their agent word after it.
  std::string command_for(K kind) const {
    if (kind == K::grok) return hook_program;
    return hook_program + " -e " + std::string(profile::agent_word(kind));
  }
  fs::path file_of(K kind) { return *profile::config_path(kind); }
  // Writes a healthy hook in two steps: plan returns the hash of the change it previews, and apply
  // takes that hash along with the same command. A failed ASSERT leaves this helper but not the
  // test calling it, so the test's later checks would fail as well.
  void connect(K kind) {
    const auto preview = profile::plan(kind, file_of(kind), command_for(kind), false, place());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(profile::apply(kind, file_of(kind), preview->diffHash, command_for(kind), false, place()));
  }
  // Claude has its own pair of plan and apply functions, which take the config folder instead of a
  // place.
  void connect_claude() {
    const auto preview = plan_claude_settings(file_of(K::claude), command_for(K::claude), config);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(apply_claude_settings(file_of(K::claude), preview->diffHash, command_for(K::claude), config));
  }
  std::vector<std::string> lines_in(const std::string& file) const {
    std::vector<std::string> out;
    for (const auto& entry : logged) {
      if (entry.file == file) out.push_back(entry.line);
    }
    return out;
  }

  fs::path program_dir;
  std::string hook_program;
  StartupOptions options;
  std::vector<Logged> logged;
  int cues = 0;
  std::uint64_t clock_ms = 1'700'000'000'000;
  std::atomic<std::uint64_t> cue_clock{0};
  std::string saved_path;
};

// Even the config folder must not appear, so a start without any agent leaves no trace on disk.
TEST_F(StartupRepair, NothingThereWritesAndLogsNothing) {
  startup_sweep(options);
  EXPECT_TRUE(logged.empty());
  EXPECT_EQ(cues, 0);
  EXPECT_FALSE(fs::exists(config));
  EXPECT_TRUE(snapshot().empty());
}

// With no list present, the repair creates one from the files that already carry our hook. Codex
// has a hooks file without our entry and is left out.
TEST_F(StartupRepair, SeedingListsTheAgentsThatCarryOurHook) {
  connect_claude();
  put(file_of(K::codex), formatted(R"({"hooks":{}})"));
  startup_repair(options);
  EXPECT_EQ(testing::read_bytes(config / "connected-agents.txt"), "claude\n");
  // An existing empty list is never seeded again.
  testing::write_bytes(config / "connected-agents.txt", "");
  startup_repair(options);
  EXPECT_EQ(testing::read_bytes(config / "connected-agents.txt"), "");
}

// Covers the three outcomes side by side. The deleted Codex file is written again and logged, the
// healthy Cursor file stays byte for byte the same without a log line, and Gemini, whose file
// holds an array where an object is needed, leaves the list and its file gets no repair line.
TEST_F(StartupRepair, ConnectedAgentsAreReinstalledOrForgotten) {
  connect(K::codex);
  connect(K::cursor);
  connect(K::gemini);
  write_connected_agents(config, {"codex", "cursor", "gemini"});
  const std::string healthy_cursor = testing::read_bytes(file_of(K::cursor));
  fs::remove(file_of(K::codex));                       // deleted: written anew
  put(file_of(K::gemini), "[\"not an object\"]\n");    // cannot be made whole: forgotten
  logged.clear();
  startup_repair(options);
  EXPECT_TRUE(hook_file_ok(K::codex, file_of(K::codex), command_for(K::codex)));
  EXPECT_EQ(testing::read_bytes(file_of(K::cursor)), healthy_cursor) << "a healthy file is not written";
  EXPECT_EQ(read_connected_agents(config), (std::vector<std::string>{"codex", "cursor"}));
  EXPECT_EQ(lines_in("hooks.log"), std::vector<std::string>{"repair agent=codex"});
}

// The Codex file stays the same for all rows; what changes is the thing at the program's path. A
// correct hook file therefore counts as unhealthy when its command can't be started.
TEST_F(StartupRepair, HealthNeedsTheProgramTheCommandRuns) {
  connect(K::codex);
  const struct {
    const char* program;
    std::function<void(const fs::path&)> make;
    bool ok;
  } rows[] = {
      {"an executable file", [](const fs::path& p) { testing::write_bytes(p, "x"); fs::permissions(p, fs::perms::owner_all); }, true},
      {"not executable", [](const fs::path& p) { testing::write_bytes(p, "x"); fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write); }, false},
      {"missing", [](const fs::path&) {}, false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
  };
  for (const auto& row : rows) {
    // remove_all also copes with a missing path and with a folder, so each row starts from nothing
    // whatever the one before it left.
    fs::remove_all(hook_program);
    row.make(hook_program);
    EXPECT_EQ(hook_file_ok(K::codex, file_of(K::codex), command_for(K::codex)), row.ok) << row.program;
  }
}

TEST_F(StartupRepair, CodexEntriesTheForcedRepairWritesAreTrusted) {
  const fs::path bin = program_dir / "bin";
  fs::create_directories(bin);
  // Saves the fake server under the name codex in the one folder PATH will hold, so a lookup of
  // codex finds it.
  fs::copy_file(fs::path(TAMBOA_TEST_DATA) / "fakes" / "codex-app-server.py", bin / "codex");
  fs::permissions(bin / "codex", fs::perms::owner_all);
  ::setenv("PATH", bin.c_str(), 1);
  options.codex.deadline = std::chrono::milliseconds(3000);
  write_connected_agents(config, {"codex"});
  startup_repair(options);  // no hooks file: phase one leaves it, the forced repair writes it
  EXPECT_TRUE(hook_file_ok(K::codex, file_of(K::codex), command_for(K::codex)));
  EXPECT_EQ(agent_status::read_status(config)["codexTrust"], "trusted");
  const std::string trust = testing::read_bytes(file_of(K::codex).parent_path() / "config.toml");
  EXPECT_NE(trust.find("[hooks.state.\"PermissionRequest:0:0\"]"), std::string::npos) << trust;
}

TEST_F(StartupRepair, ClaudeHookAddCopiesOurEntryToTheMissingEvents) {
  const std::string entry = R"({"type":"command","command":")" + hook_program + R"(","args":["-e","claude"],"timeout":600})";
  put(file_of(K::claude), formatted(R"({"hooks":{"PreToolUse":[{"matcher":"*","hooks":[)" + entry + "]}]}}"));
  write_connected_agents(config, {"claude"});
  startup_repair(options);
  const auto doc = Json::parse(testing::read_bytes(file_of(K::claude)));
  // One event was present and 17 were added, which makes 18.
  EXPECT_EQ(doc["hooks"].size(), 18u);
  // SessionEnd gets a timeout of 1 although the copied entry says 600, so the copy adapts the
  // timeout to the event. Comparing ordered_json values also compares the order of keys, which is
  // why the expected text lists them in the order written.
  EXPECT_EQ(doc["hooks"]["SessionEnd"][0]["hooks"][0],
            Json::parse(R"({"args":["-e","claude"],"command":")" + hook_program + R"(","timeout":1,"type":"command"})"));
  // Builds the expected list in the order of claude_events(), leaving out PreToolUse because it
  // already had the entry.
  std::string events;
  for (const auto& event : claude_events()) {
    if (event.name != "PreToolUse") events += (events.empty() ? "" : ",") + std::string(event.name);
  }
  EXPECT_EQ(lines_in("diag.log"), std::vector<std::string>{"hook-add agent=claude events=" + events});
  EXPECT_EQ(lines_in("hooks.log"), std::vector<std::string>{"repair agent=claude"});
  EXPECT_EQ(read_connected_agents(config), std::vector<std::string>{"claude"});
  // A template run through "&" (the PowerShell form) is not copied.
  put(file_of(K::claude), formatted(R"({"hooks":{"Stop":[{"hooks":[{"command":"& \")" + hook_program + R"(\" -e claude"}]}]}})"));
  EXPECT_TRUE(claude_hook_add(file_of(K::claude), config).empty());
}

// Walks the paused list down to nothing. Grok is connected, so it is logged and removed; cursor
// has no hook yet and stays; the unknown name is dropped, and the carriage return and blanks are
// trimmed. Once cursor is back too, the file is deleted. A file with no names at all is left
// untouched.
TEST_F(StartupRepair, ThePausedListKeepsTheAgentsWhoseHooksAreNotBack) {
  connect(K::grok);
  put(config / "hooks-paused.txt", "grok\r\n  cursor \nnot-an-agent\n");
  startup_repair(options);
  EXPECT_EQ(lines_in("dorvel.log"), std::vector<std::string>{"hooks restored agent=grok"});
  EXPECT_EQ(testing::read_bytes(config / "hooks-paused.txt"), "cursor\n");
  connect(K::cursor);
  startup_repair(options);
  EXPECT_FALSE(fs::exists(config / "hooks-paused.txt"));
  put(config / "hooks-paused.txt", " \n\n");
  startup_repair(options);
  EXPECT_EQ(testing::read_bytes(config / "hooks-paused.txt"), " \n\n");
}

TEST_F(StartupRepair, OfflineCueAtMostOncePerTenMinutes) {
  // Our hook in a form the contract no longer accepts, in a file that
  // cannot be repaired here.
  put(file_of(K::codex), formatted(R"({"hooks":"x","old":"http://127.0.0.1:4/hook/codex tamboa-hook"})"));
  startup_repair(options);
  EXPECT_EQ(cues, 1);
  EXPECT_EQ(agent_status::read_status(config)["codexTrust"], "untrusted") << "no codex on PATH";
  // One millisecond short of the period must stay silent, and the single millisecond added below
  // reaches it exactly, which is enough to play again.
  clock_ms += offline_cue_period_ms - 1;
  startup_repair(options);
  EXPECT_EQ(cues, 1);
  clock_ms += 1;
  startup_repair(options);
  EXPECT_EQ(cues, 2);
  // Healthy files of every seed kind never raise it.
  fs::remove(file_of(K::codex));
  for (K kind : {K::codex, K::cursor, K::gemini, K::copilot, K::windsurf, K::antigravity, K::cline, K::kilo, K::opencode, K::grok}) {
    connect(kind);
  }
  connect_claude();
  // Moves past the period once more, so that the silence that follows comes from the healthy files
  // and not from the clock.
  clock_ms += offline_cue_period_ms;
  startup_repair(options);
  EXPECT_EQ(cues, 2);
}

// A clock of 0 means no cue has played yet, so the first call plays at 5000 although less than a
// period has passed since 0. At 4000 the stored 5000 lies ahead, and a plain unsigned subtraction
// would wrap to a huge span. The next cue is due at 5000 + 600000 = 605000. Refused calls must not
// move the clock, or the one at 604999 would push that back.
TEST(OfflineCueRule, SharedClockAndAClockAhead) {
  std::atomic<std::uint64_t> clock{0};
  int played = 0;
  const auto play = [&] { ++played; };
  EXPECT_TRUE(play_offline_cue_once(5000, play, clock));
  EXPECT_FALSE(play_offline_cue_once(4000, play, clock)) << "a clock ahead of now: no time passed";
  EXPECT_FALSE(play_offline_cue_once(604999, play, clock));
  EXPECT_TRUE(play_offline_cue_once(605000, play, clock));
  EXPECT_EQ(played, 2);
  EXPECT_EQ(clock.load(), 605000u);
}

// Reading trims blanks and carriage returns, skips empty lines and the unknown foo, and keeps the
// first of two equal names. "Claude" differs from "claude" by case, so it is kept and also
// survives forgetting claude.
TEST_F(StartupRepair, ConnectedAgentsFileRules) {
  put(config / "connected-agents.txt", "claude\r\n  codex \n\nClaude\nfoo\nclaude\n");
  EXPECT_EQ(read_connected_agents(config), (std::vector<std::string>{"claude", "codex", "Claude"}));
  forget_connected_agent(config, K::claude);
  EXPECT_EQ(testing::read_bytes(config / "connected-agents.txt"), "codex\nClaude\n");
  // An empty list is written as an empty file and not deleted. The difference matters, because a
  // missing list is seeded again and an empty one is not.
  write_connected_agents(config, {});
  EXPECT_EQ(testing::read_bytes(config / "connected-agents.txt"), "");
}

// The result says whether something was written. Without force, a file lacking our hook is the
// user's and stays; with force it gets the hook; a second forced call finds nothing to change and
// returns false. Three calls therefore leave a single log line.
TEST_F(StartupRepair, RepairWithoutForceTouchesOnlyFilesCarryingOurHook) {
  const fs::path file = file_of(K::codex);
  const std::string mine = formatted(R"({"hooks":{"Stop":[{"hooks":[{"command":"/usr/bin/x"}]}]}})");
  put(file, mine);
  EXPECT_FALSE(repair_agent(K::codex, file, command_for(K::codex), false, options.place));
  EXPECT_EQ(testing::read_bytes(file), mine);
  EXPECT_TRUE(repair_agent(K::codex, file, command_for(K::codex), true, options.place));
  EXPECT_TRUE(hook_file_ok(K::codex, file, command_for(K::codex)));
  EXPECT_FALSE(repair_agent(K::codex, file, command_for(K::codex), true, options.place)) << "nothing to write";
  EXPECT_EQ(lines_in("hooks.log"), std::vector<std::string>{"repair agent=codex"});
  EXPECT_FALSE(hook_file_ok(K::codex, home / "missing.json", command_for(K::codex)));
}

// Grok names a hook by event and position, so the lines must match the indexes in Claude's file
// exactly. The config folder keeps a copy of the lines we added, which lets a later run tell ours
// from the user's.
TEST_F(StartupRepair, GrokCompatibilityListsOurClaudeEntries) {
  const std::string own = R"({"type":"command","command":")" + hook_program + R"( -e claude"})";
  const std::string split = R"({"type":"command","command":")" + hook_program + R"(","args":["-e","claude"]})";
  // Foreign values still count as positions. In PostToolUse the 7 is entry 0, so our group is [1];
  // in it "x" is 0 and the number 1 is 1, which puts our hook at hooks[2].
  const std::string claude = R"({"hooks":{"PreToolUse":[{"hooks":[)" + own + R"(]}],"PostToolUse":[7,{"hooks":[{"command":"x"},1,)" + split + "]}]}}";
  const fs::path list = home / ".grok" / "disabled-hooks";
  grok_compat(claude, config);
  EXPECT_EQ(testing::read_bytes(list), "global/settings:post_tool_use[1].hooks[2]\nglobal/settings:pre_tool_use[0].hooks[0]\n");
  EXPECT_EQ(testing::read_bytes(config / "grok-disabled-compat.txt"), testing::read_bytes(list));
  // The user's line stays in its place; ours that are no longer wanted go.
  testing::write_bytes(list, "global/settings:post_tool_use[1].hooks[2]\r\nmine\nglobal/settings:pre_tool_use[0].hooks[0]\n");
  grok_compat(R"({"hooks":{"PreToolUse":[{"hooks":[)" + own + "]}]}}", config);
  EXPECT_EQ(testing::read_bytes(list), "mine\nglobal/settings:pre_tool_use[0].hooks[0]\n");
  testing::write_bytes(list, "global/settings:pre_tool_use[0].hooks[0]\n");
  // Text that isn't JSON counts as having no entries. Our last line goes, the emptied list file is
  // deleted, and the copy in config stays behind empty.
  grok_compat("not json", config);
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(testing::read_bytes(config / "grok-disabled-compat.txt"), "");
  EXPECT_EQ(*grok_other_location("/h/.grok/config.toml"), fs::path("/h/.grok/hooks/tam-boa.json"));
  // The file name is matched without regard to case, while the answer uses the fixed spelling.
  EXPECT_EQ(*grok_other_location("/h/.grok/hooks/TAM-BOA.JSON"), fs::path("/h/.grok/config.toml"));
  EXPECT_EQ(*grok_other_location("/h/.grok/other/tam-boa.json"), fs::path("/h/.grok/config.toml"));
  // Another file name has no counterpart, and neither has a bare config.toml without a folder to
  // build the other path from.
  EXPECT_FALSE(grok_other_location("/h/.grok/settings.json"));
  EXPECT_FALSE(grok_other_location("config.toml"));
}

}  // namespace
}  // namespace tamboa::install
