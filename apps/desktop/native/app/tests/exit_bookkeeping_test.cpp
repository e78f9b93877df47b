/*
 * Checks what ExitRecorder does with the reason for a quit: it logs the first one, and for
 * menu-quit and tray-quit it also writes the agents that hold the program's hooks to
 * hooks-paused.txt and then removes those hooks. The first fixture swaps the agent files for a set
 * of path names, while the list itself is still written to a temporary folder. The second uses
 * default_exit_options() on real files, and so covers the backup and the log as well.
 */
#include "desktop/native/app/exit_bookkeeping.hpp"

#include "adapters/installers/agent_locations.hpp"
#include "bridge/diag/log_writer.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// Agent files as the installers would see them: which places hold the
// program's entries, and what was removed.
class ExitBookkeeping : public testing::TempHome {
 protected:
  // The lambdas capture the fixture and read config, paths and holding when they are called, so a
  // recorder must not outlive its test.
  ExitOptions options() {
    ExitOptions o;
    o.log = [this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    };
    o.config_dir = [this] { return std::optional(config); };
    o.hook_config_path = [this](AgentKind kind) -> std::optional<std::string> {
      if (auto it = paths.find(kind); it != paths.end()) return it->second;
      return std::nullopt;
    };
    // Grok has a second place, derived from its first path; with cursor's single file that makes
    // three places in all.
    o.grok_other_location = [](const std::string& path) -> std::optional<std::string> {
      if (path == "grok/config.toml") return "grok/hooks/tam-boa.json";
      return std::nullopt;
    };
    o.has_own_hooks = [this](const std::string& path) { return holding.contains(path); };
    // Notes the attempt even when the path held nothing, so touched can be longer than the list of
    // real removals. The result tells whether an entry was there.
    o.remove_own_hooks = [this](const std::string& path) {
      std::lock_guard lock(mutex);
      touched.push_back(path);
      return holding.erase(path) > 0;
    };
    return o;
  }

  // Guards lines, touched and holding where the recorder's callbacks change them, as
  // TwoThreadsGiveOneReason calls record from two threads.
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> touched;
  std::map<AgentKind, std::string> paths = {{AgentKind::grok, "grok/config.toml"},
                                            {AgentKind::cursor, "cursor/hooks.json"}};
  std::set<std::string> holding;
};

TEST_F(ExitBookkeeping, MenuQuitPausesGrokAndCursor) {
  holding = {"grok/config.toml", "cursor/hooks.json"};
  ExitRecorder recorder(options());
  recorder.record("menu-quit");
  EXPECT_EQ(lines, (std::vector<std::string>{"exit reason=menu-quit", "hooks paused agent=grok",
                                             "hooks paused agent=cursor"}));
  EXPECT_EQ(read_bytes(config / "hooks-paused.txt"), "grok\ncursor\n");
  EXPECT_TRUE(holding.empty());
}

TEST_F(ExitBookkeeping, TrayQuitWithGrokOnlyInItsOtherLocation) {
  holding = {"grok/hooks/tam-boa.json"};
  ExitRecorder recorder(options());
  recorder.record("tray-quit");
  // An entry in the second place is enough, and the agent is still named once.
  EXPECT_EQ(lines, (std::vector<std::string>{"exit reason=tray-quit", "hooks paused agent=grok"}));
  EXPECT_EQ(read_bytes(config / "hooks-paused.txt"), "grok\n");
}

TEST_F(ExitBookkeeping, NothingToPauseLeavesAnOlderListAlone) {
  fs::create_directories(config);
  write_bytes(config / "hooks-paused.txt", "cursor\n");
  ExitRecorder recorder(options());
  recorder.record("menu-quit");
  EXPECT_EQ(lines, (std::vector<std::string>{"exit reason=menu-quit"}));
  EXPECT_EQ(read_bytes(config / "hooks-paused.txt"), "cursor\n");
  EXPECT_TRUE(touched.empty());
}

TEST_F(ExitBookkeeping, OtherReasonsTouchNoAgentFile) {
  // The last two differ from the pausing reasons in case alone, so the match is exact.
  for (const char* reason : {"update", "rollback", "single-instance", "Menu-Quit", "TRAY-QUIT"}) {
    holding = {"grok/config.toml", "cursor/hooks.json"};
    lines.clear();
    // A fresh recorder for each reason, because one that has taken a reason ignores later ones.
    // touched is not cleared between rounds, so the check after the loop covers them all.
    ExitRecorder recorder(options());
    recorder.record(reason);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string("exit reason=") + reason}));
    EXPECT_EQ(holding.size(), 2u) << reason;
  }
  EXPECT_TRUE(touched.empty());
  EXPECT_FALSE(fs::exists(config / "hooks-paused.txt"));
}

TEST_F(ExitBookkeeping, OnlyTheFirstReasonCounts) {
  holding = {"cursor/hooks.json"};
  ExitRecorder recorder(options());
  recorder.record("update");
  // This reason would pause cursor if it came first; after "update" it neither logs nor removes.
  recorder.record("menu-quit");
  recorder.record("tray-quit");
  EXPECT_EQ(lines, (std::vector<std::string>{"exit reason=update"}));
  EXPECT_TRUE(touched.empty());
}

TEST_F(ExitBookkeeping, ListThatCannotBeWrittenRemovesNothing) {
  holding = {"grok/config.toml", "cursor/hooks.json"};
  write_bytes(home / "blocked", "x");
  // The parent is a regular file, so the folder cannot be created and the list cannot be written.
  // The hooks must then stay, or they would be gone with no record of which agents had them.
  config = home / "blocked" / "config";
  ExitRecorder recorder(options());
  recorder.record("menu-quit");
  EXPECT_EQ(lines, (std::vector<std::string>{"exit reason=menu-quit"}));
  EXPECT_TRUE(touched.empty());
  EXPECT_EQ(holding.size(), 2u);
}

TEST_F(ExitBookkeeping, AgentWithoutAFileIsSkipped) {
  paths.erase(AgentKind::grok);
  // Grok's second place does hold an entry, but it is looked up from the first path, and without
  // that it is not tried.
  holding = {"grok/hooks/tam-boa.json", "cursor/hooks.json"};
  ExitRecorder recorder(options());
  recorder.record("menu-quit");
  EXPECT_EQ(read_bytes(config / "hooks-paused.txt"), "cursor\n");
  EXPECT_EQ(touched, (std::vector<std::string>{"cursor/hooks.json"}));
}

TEST_F(ExitBookkeeping, TwoThreadsGiveOneReason) {
  for (int round = 0; round < 20; ++round) {
    lines.clear();
    touched.clear();
    holding = {"grok/config.toml", "cursor/hooks.json"};
    auto o = options();
    // A slow body, so the second caller arrives while the first one runs.
    auto slow_remove = o.remove_own_hooks;
    // Calls the earlier function through its own copy, as o.remove_own_hooks now names this
    // lambda.
    o.remove_own_hooks = [slow_remove](const std::string& path) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return slow_remove(path);
    };
    ExitRecorder recorder(std::move(o));
    std::vector<std::string> after_return;
    std::thread a([&] { recorder.record("menu-quit"); });
    std::thread b([&] {
      // The lock is taken after record returns; held across the call, it would block the log
      // callback, which locks the same mutex.
      recorder.record("tray-quit");
      // Whoever went second waited until the body was done.
      std::lock_guard lock(mutex);
      after_return = lines;
    });
    a.join();
    b.join();
    // One reason line and two pause lines; a second run of the body would add more.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0] == "exit reason=menu-quit" || lines[0] == "exit reason=tray-quit") << lines[0];
    EXPECT_EQ(touched.size(), 3u) << "each of the three places once";
    // If menu-quit won, tray-quit was the waiting caller and must have seen all three lines on
    // return. If tray-quit won, it ran the body itself and its view proves nothing about waiting.
    if (lines[0] == "exit reason=menu-quit") {
      EXPECT_EQ(after_return.size(), 3u);
    }
  }
}

}  // namespace
}  // namespace tamboa::app

namespace tamboa::app {
namespace {

// With the installers' real locations: the pause lists the agent and
// takes the program's entries out of its file, backed up first.
class ExitBookkeepingOnDisk : public testing::TempHome {};

TEST_F(ExitBookkeepingOnDisk, ListsTheAgentsWithOwnHooksAndRemovesTheirEntries) {
  const auto cursor = profile::config_path(AgentKind::cursor);
  ASSERT_TRUE(cursor);
  fs::create_directories(cursor->parent_path());
  // Two commands under one event: the program's own has to go, the other has to survive.
  const std::string text = R"({"hooks":{"stop":[{"command":"/opt/tam-boa-hook -e cursor"},{"command":"/usr/bin/x"}]}})";
  write_bytes(*cursor, text);
  ExitRecorder recorder(default_exit_options());
  recorder.record("tray-quit");
  // The log is read back from disk below, so pending lines must be written out first.
  diag::flush_logs();
  EXPECT_EQ(read_bytes(config / "hooks-paused.txt"), "cursor\n");
  EXPECT_EQ(read_bytes(*cursor), "{\n  \"hooks\": {\n    \"stop\": [\n      {\n        \"command\": \"/usr/bin/x\"\n      }\n    ]\n  }\n}\n");
  bool backed_up = false;
  // Accepts any file under backups with the original bytes, so the test does not depend on how
  // backups are named.
  for (const auto& entry : fs::recursive_directory_iterator(config / "backups")) {
    backed_up = backed_up || (entry.is_regular_file() && read_bytes(entry.path()) == text);
  }
  EXPECT_TRUE(backed_up);
  const auto log = read_bytes(config / "logs" / "dorvel.log");
  EXPECT_NE(log.find("exit reason=tray-quit"), std::string::npos) << log;
  EXPECT_NE(log.find("hooks paused agent=cursor"), std::string::npos) << log;
}

}  // namespace
}  // namespace tamboa::app
