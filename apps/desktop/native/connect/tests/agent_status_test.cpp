/*
 * Checks the status rows of the self-test, the two list helpers and the commands that remove hooks
 * or save the recommended auto-run agents. Hooks are written into agent files under a temporary
 * home, either through the real plan and apply or by hand where a half-working state is wanted.
 * Commands are looked up by name in their table and run on a real runtime, which is started on
 * first use because one test must change its mount namespace beforehand.
 */
#include "desktop/native/connect/agent_status_commands.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_repair.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "bridge/config/agent_modes.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::connect {
namespace {

namespace fs = std::filesystem;
using K = AgentKind;
using testing::read_bytes;
using testing::write_bytes;

// Several tests look for the file name at the end of this path to see whether a hook is still in
// an agent's file.
const std::string hook = "/opt/tamboa/tam-boa-hook";

// "id present/installed/healthy/canInstall note", one row a line.
std::vector<std::string> lines(const std::vector<SelftestAgentStatus>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    // Each flag prints as 0 or 1: "cursor 0101" is an agent that is not present, has a hook that
    // is not healthy, and can be installed.
    out.push_back(r.id + " " + std::to_string(r.present) + std::to_string(r.hookInstalled) +
                  std::to_string(r.hookHealthy) + std::to_string(r.canInstall) + (r.note.empty() ? "" : " " + r.note));
  }
  return out;
}

class AgentStatus : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // The expected texts are English, so the language settings of the machine running the test
    // must not count.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
  }
  // Connects an agent through the installers: the hash from the plan is what apply receives, so
  // both must see the same file and command. The agent's folder comes from the environment;
  // config_dir only says where the installers keep their own data.
  void connect(K kind, const fs::path& config_dir) {
    const fs::path file = *profile::config_path(kind);
    const std::string command = hook + " -e " + std::string(profile::agent_word(kind));
    const profile::ProfilePlace place{config_dir};
    const auto preview = profile::plan(kind, file, command, false, place);
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->blocked);
    ASSERT_TRUE(profile::apply(kind, file, preview->diffHash, command, false, place));
  }
};

TEST_F(AgentStatus, SeventeenRowsWithBorrowedPresenceAndEachFilesHook) {
  // Written by the installer itself, so this is the one hook in the test that is expected to be
  // healthy.
  connect(K::codex, config);
  // Cursor's file runs our hook but does not fail closed.
  const fs::path cursor = *profile::config_path(K::cursor);
  fs::create_directories(cursor.parent_path());
  write_bytes(cursor, "{\"version\": 1, \"hooks\": {\"stop\": [{\"command\": \"" + hook + " -e cursor\"}]}}\n");
  // Cline: the editor script runs our hook, the command-line plugin does not.
  const fs::path cline = *profile::config_path(K::cline);
  fs::create_directories(cline.parent_path());
  write_bytes(cline, "#!/bin/sh\n# tam-boa-begin\n" + hook + " -e cline\n# tam-boa-end\n");
  // Three detected ids mark seven rows as present: claude covers three, codex two, and copilot
  // both vscode and copilot. The ids are given out of order, yet the rows keep their own order.
  const auto rows = selftest_agent_rows({"copilot", "claude", "codex"});
  EXPECT_EQ(lines(rows), (std::vector<std::string>{
                             "claude 1001",
                             "claude-ide 1001",
                             "claude-desktop 1001",
                             "codex 1111",
                             "codex-app 1111",
                             "cursor 0101",
                             "cursor-cli 0101",
                             "vscode 1001",
                             "copilot 1001",
                             "gemini 0001",
                             "grok 0001",
                             "windsurf 0001",
                             "antigravity 0001",
                             "cline 0101 One Cline hook file is installed. The editor file and the CLI plugin are both "
                             "needed.",
                             "kilo 0001",
                             "opencode 0001",
                             "other 1000 Generic has no config file. The test still watches the hook.",
                         }));
  EXPECT_EQ(rows[0].name, "Claude Code");
  EXPECT_EQ(rows[16].name, "Generic");

  ::setenv("HOME", "relative", 1);
  // A relative HOME cannot be resolved to agent files, so codex can no longer be installed and
  // says why. The generic row needs no file and stays as it was.
  const auto homeless = lines(selftest_agent_rows({}));
  EXPECT_EQ(homeless[3], "codex 0000 The home directory is not set.");
  EXPECT_EQ(homeless[16], "other 1000 Generic has no config file. The test still watches the hook.");
}

TEST(RecommendedAutoRun, AddedOnceAfterTheListsOwn) {
  using C = CommandAgent;
  // Two agents of the user's own come first in their order, then the six recommended ones that are
  // missing: 2 + 6 = 8.
  const std::vector<C> once = with_recommended({C::cursor, C::claude});
  EXPECT_EQ(once, (std::vector<C>{C::cursor, C::claude, C::grok, C::windsurf, C::antigravity, C::cline, C::augment,
                                  C::kiro}));
  // A second pass finds nothing to add, so repeating the command cannot grow the list.
  EXPECT_EQ(with_recommended(once), once);
}

TEST(StillConnected, AnAgentThatKeptOurHooksStaysListed) {
  const std::vector<AgentRemoval> outcomes{{K::claude, std::nullopt, false},
                                           {K::codex, "That could not be saved. Try again.", true}};
  // claude went through and drops out, codex kept its hook and stays, and pi stays because no
  // outcome speaks of it. The unknown id is dropped, and the second codex is not listed again.
  EXPECT_EQ(still_connected({"claude", "codex", "pi", "nonsense", "codex"}, outcomes),
            (std::vector<std::string>{"codex", "pi"}));
}

class RemoveAgentHooksCommand : public AgentStatus {
 protected:
  void SetUp() override {
    AgentStatus::SetUp();
    // The real configuration folder of this home, not a test profile.
    ::unsetenv("TAM_BOA_CONFIG_DIR");
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    // The folder expected from XDG_CONFIG_HOME; the commands find theirs through the environment,
    // so the two must agree.
    real_config = home / ".config" / "TamBoa";
  }
  void TearDown() override {
    // The mount goes first, since the temporary home below it could not be deleted while
    // read-only.
    if (!read_only.empty()) ::umount2(read_only.c_str(), MNT_DETACH);
    // The connection holds an executor of the runtime, so it goes before the runtime is stopped
    // and joined.
    connection.reset();
    if (rt) {
      rt->stop();
      rt->join();
    }
    AgentStatus::TearDown();
  }

  // The folder cannot be written, not even by root: a read-only bind mount
  // in a mount namespace of this test's own. A namespace is a thread's: the
  // runtime and its pool are made after it, so their threads share it.
  void make_read_only(const fs::path& folder) {
    // Permission bits stop an ordinary user but not root, which is why root needs the mount below.
    if (::geteuid() != 0) {
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
      return;
    }
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    // Makes every mount private, so that the ones made below do not spread to the namespace this
    // one was copied from.
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    // A bind mount ignores the read-only flag when it is first made; the remount below sets it.
    ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
    // Noted before the remount, so TearDown detaches the bind mount even if that step fails.
    read_only = folder;
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  }

  std::pair<bool, std::string> remove() { return call("remove_agent_hooks"); }

  std::pair<bool, std::string> call(std::string_view name) {
    // Made on the first call and reused by later ones; a call before make_read_only would leave
    // its threads in the old namespace.
    if (!rt) {
      rt.emplace(runtime::RuntimeOptions{.workers = 1, .blocking_threads = 1});
      rt->start();
      connection.emplace(Connection{running_bridge, credentials, notice, rt->blocking_executor(), {}, {}});
    }
    const ipc::Command<Connection>* row = nullptr;
    for (const auto& r : agent_status_commands()) {
      if (r.name == name) row = &r;
    }
    EXPECT_NE(row, nullptr);
    const auto answer = runtime_test::run_task(rt->executor(), row->task(*connection, ipc::Request{std::string(name), nlohmann::json::object(), "settings"}));
    // The answer is JSON, so a text arrives with its quotes, as in "\"Disconnected.\"".
    return {answer.ok, ipc::answer_json(answer)};
  }

  fs::path real_config;
  fs::path read_only;
  std::optional<runtime::Runtime> rt;
  runtime::Slot<std::optional<server::BridgeHandle>> running_bridge;
  runtime::Slot<config::StoredBridge> credentials;
  runtime::Slot<std::optional<std::string>> notice;
  std::optional<Connection> connection;
};

TEST_F(RemoveAgentHooksCommand, AnAgentWhoseFileCannotBeWrittenIsNamedAndStaysListed) {
  connect(K::claude, real_config);
  connect(K::codex, real_config);
  // pi is not in the removal list, so the command has no outcome for it and it must survive in the
  // file.
  install::write_connected_agents(real_config, {"claude", "codex", "pi"});
  // Only after both connects, which still had to write into this folder.
  make_read_only(profile::config_path(K::codex)->parent_path());
  // The system's own words for the refused write.
  const std::string why = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
  EXPECT_EQ(remove(), (std::pair<bool, std::string>{false, "\"Codex: " + why + "\""}));
  // claude leaves the list although the command as a whole failed: each agent is judged by its own
  // outcome.
  EXPECT_EQ(read_bytes(real_config / "connected-agents.txt"), "codex\npi\n");
  // The failure at codex did not undo or prevent the removal from claude's file.
  EXPECT_EQ(read_bytes(*profile::config_path(K::claude)).find("tam-boa-hook"), std::string::npos);
}

TEST_F(RemoveAgentHooksCommand, EveryAgentCleanAnswersDisconnectedAndEmptiesTheRemovedOnes) {
  connect(K::claude, real_config);
  install::write_connected_agents(real_config, {"claude"});
  EXPECT_EQ(remove(), (std::pair<bool, std::string>{true, "\"Disconnected.\""}));
  EXPECT_EQ(read_bytes(real_config / "connected-agents.txt"), "");
}

TEST_F(RemoveAgentHooksCommand, UnderATestProfileNothingIsRemovedAndTheAnswerSaysSo) {
  ::setenv("TAM_BOA_CONFIG_DIR", config.c_str(), 1);
  // The hook still goes into the agent's usual file under the temporary home; only the program's
  // own data is in the test profile.
  connect(K::claude, config);
  install::write_connected_agents(config, {"claude"});
  EXPECT_EQ(remove(), (std::pair<bool, std::string>{false, "\"That folder can't be used.\""}));
  EXPECT_EQ(read_bytes(config / "connected-agents.txt"), "claude\n");
  // Proves that the refusal came before the agent's file was changed, not just that the answer was
  // an error.
  EXPECT_NE(read_bytes(*profile::config_path(K::claude)).find("tam-boa-hook"), std::string::npos);
}

TEST_F(RemoveAgentHooksCommand, RecommendedAutoRunIsSavedAfterTheUsersOwnAndAnsweredAsKeys) {
  ::setenv("TAM_BOA_CONFIG_DIR", config.c_str(), 1);
  fs::create_directories(config);
  // The whenClosed value is there to show that saving the auto-run list leaves the other setting
  // alone.
  write_bytes(config / "approvals.json", R"({"whenClosed":"allow","autoRun":["cursor","claude"]})");
  const std::pair<bool, std::string> expected{
      true, R"(["cursor","claude","grok","windsurf","antigravity","cline","augment","kiro"])"};
  EXPECT_EQ(call("recommend_auto_run"), expected);
  // The second call starts from the saved list of eight and must answer the same keys, none of
  // them doubled.
  EXPECT_EQ(call("recommend_auto_run"), expected);
  // Read back from disk, since the answers alone would not prove that anything was saved.
  const auto saved = config::load_agent_modes(config);
  EXPECT_EQ(saved.when_closed, config::WhenClosed::allow);
  EXPECT_EQ(saved.auto_run.size(), 8u);
}

}  // namespace
}  // namespace tamboa::connect
