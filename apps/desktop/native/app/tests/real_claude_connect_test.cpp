// The connect page's road for Claude Code, end to end: claude_preview and
// claude_apply posted by the connect window's page through the command
// router, then the real Claude Code from npm, offline in a network
// namespace of its own against a fake model endpoint, loads the settings
// file the apply wrote and runs the program's hooks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "adapters/installers/claude_version.hpp"
#include "desktop/native/app/ipc/router.hpp"
#include "desktop/native/app/road_wiring.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"
#include "desktop/native/connect/connection.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/real_agents.hpp"
#include "tests/support/run_task.hpp"

namespace tamboa::app::app_test {
namespace {

namespace fs = std::filesystem;
using ::tamboa::testing::read_bytes;

const fs::path claude_bin = ::tamboa::testing::real_claude_bin();
// lexically_normal folds the ".." parts by text alone, without looking at the disk.
const fs::path fake_model =
    (fs::path(TAMBOA_TEST_DATA) / ".." / ".." / ".." / "connect" / "tests" / "data" / "fake-model.py").lexically_normal();

class RealClaudeConnect : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_EQ(::access(claude_bin.c_str(), X_OK), 0) << "Claude Code is missing: scripts/test installs it through scripts/agents";
    ::tamboa::testing::ChildSpec probe;
    // A trial of the same unshare and ip commands that run_agent needs, so a machine that lacks
    // them fails here with a clear message. It runs in a child, and the test process keeps its own
    // network.
    probe.argv = {"/usr/bin/unshare", "--net", "/usr/sbin/ip", "link", "set", "lo", "up"};
    probe.limit = std::chrono::seconds(10);
    ASSERT_EQ(::tamboa::testing::run_child(probe).exit_code, 0) << "no loopback-only network namespace (unshare, iproute2)";
    program_dir = home / "opt" / "tamboa";
    fs::create_directories(program_dir);
    fs::copy_file(TAMBOA_HOOK_PROGRAM, program_dir / "tam-boa-hook");

    // The old PATH is copied into a string before setenv, because the pointer from getenv may no
    // longer hold once the variable changes. PATH is narrowed only while the version is read, so
    // that the installed agent is the one found.
    const char* saved = std::getenv("PATH");
    const std::string old_path = saved ? saved : "/usr/bin:/bin";
    ::setenv("PATH", claude_bin.parent_path().c_str(), 1);
    const auto version = install::read_claude_version();
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(version);
    // No tam-boa-desktop file is made; its path only names the folder in which the hook program
    // was copied above.
    connection.options.detect.hook_program.executable = program_dir / "tam-boa-desktop";
    // The version was read once while PATH was narrowed; later lookups get that result and do not
    // depend on the restored PATH.
    connection.options.detect.hook_program.claude_version = [version] { return version; };
    connection.seams = shell_connect_seams(*app);
    app->connection = &connection;
    // The handlers hold a copy of the application handle: installed again
    // so the page's calls reach the connection record.
    install_shell_handlers(*app);
    // The bridge start-up has stored its port.
    tamboa::runtime_test::run_task(runtime.executor(), [](AppState& s) -> runtime::Task<void> {
      auto held = co_await s.credentials.lock();
      held->port = 4711;
    }(state));
  }

  // The default, with ok false and no text, is what post returns when no reply comes in time.
  struct Got {
    bool ok = false;
    std::string json;
  };
  Got post(std::uint64_t id, std::string_view cmd, const std::string& args) {
    // Counted before the message is posted, so the wait ends on a new reply and not on one left
    // from an earlier call. The reply's id is not compared, so calls must be made one at a time.
    // The args go into the message as they are and must already be JSON.
    const std::size_t before = windows.replies().size();
    const std::string message =
        "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + std::string(cmd) + "\",\"args\":" + args + "}";
    EXPECT_TRUE(page_posts("connect", message));
    // The reply arrives through the loop, so the loop has to be pumped while waiting.
    if (!pump_until([&] { return windows.replies().size() > before; }, std::chrono::seconds(20))) return {};
    const auto reply = windows.replies().back();
    return {reply.ok, reply.value_json};
  }

  ::tamboa::testing::ChildResult run_agent() {
    // The script brings loopback up, starts the fake model in the background and waits for its
    // port file, at most 200 × 0.05 s = 10 s. Then the agent runs with an emptied environment, so
    // its settings come from the test's home and its model address from that port. The trap stops
    // the model server however the script ends.
    const fs::path script = home / "run.sh";
    std::ofstream out(script);
    out << "set -e\n/usr/sbin/ip link set lo up\n"
        << "/usr/bin/python3 '" << fake_model.string() << "' '" << (home / "port").string() << "' '"
        << (home / "requests.log").string() << "' 'touch " << (home / "marker").string() << "' &\n"
        << "server=$!\ntrap 'kill $server' EXIT\n"
        << "for i in $(seq 1 200); do [ -f '" << (home / "port").string() << "' ] && break; sleep 0.05; done\n"
        << "cd '" << home.string() << "'\n"
        << "env -i HOME='" << home.string() << "' PATH=/usr/bin:/bin TAM_BOA_CONFIG_DIR='" << config.string() << "' "
        << "ASAN_OPTIONS=detect_leaks=0 ANTHROPIC_BASE_URL=http://127.0.0.1:$(cat '" << (home / "port").string()
        << "') ANTHROPIC_API_KEY=sk-offline-test DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 "
        << "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 '" << claude_bin.string()
        << "' -p 'Run the command you are given.' --output-format json\n";
    // Closing writes out what is still buffered; otherwise the shell could read an incomplete
    // script.
    out.close();
    ::tamboa::testing::ChildSpec spec;
    // The whole script runs inside one new namespace, so the model and the agent share a loopback
    // and reach no other network.
    spec.argv = {"/usr/bin/unshare", "--net", "/bin/sh", script.string()};
    spec.limit = std::chrono::seconds(120);
    return ::tamboa::testing::run_child(spec);
  }

  fs::path program_dir;
  // Built from members of the base fixture, which are constructed before it and destroyed after
  // it.
  connect::Connection connection{state.running_bridge, state.credentials, state.bridge_notice,
                                 runtime.blocking_executor(), {}, {}};
};

TEST_F(RealClaudeConnect, TheConnectPagesApplyWritesSettingsThatClaudeCodeLoadsAndItsHooksFire) {
  const auto preview = post(1, "claude_preview", "{}");
  ASSERT_TRUE(preview.ok) << preview.json;
  const auto reply = nlohmann::json::parse(preview.json);
  ASSERT_EQ(reply["blocked"], false);
  // The apply carries the hash the preview returned, which ties it to the change that was shown.
  const auto applied = post(2, "claude_apply", "{\"diffHash\":\"" + reply["diffHash"].get<std::string>() + "\"}");
  ASSERT_TRUE(applied.ok) << applied.json;
  // The reply's value is JSON text, so the quotes belong to it.
  EXPECT_EQ(applied.json, "\"Connected.\"");
  // Step events may still be queued when the reply is in; they are delivered before the list is
  // read.
  loop.run_pending();
  std::vector<std::string> steps;
  for (const auto& e : windows.events()) {
    if (e.label == "connect" && e.event == "agent-connect-step") steps.push_back(e.payload_json);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{R"({"agent":"claude","step":"write"})",
                                             R"({"agent":"claude","step":"verify"})"}));

  const auto run = run_agent();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // This shows that the model did ask for the command. Without it, the missing marker below would
  // prove nothing.
  EXPECT_NE(read_bytes(home / "requests.log").find("bash=True"), std::string::npos) << "the model asked for the command";
  EXPECT_FALSE(fs::exists(home / "marker")) << "without a bridge the command does not run";
  const std::string hooks = read_bytes(config / "logs" / "hooks.log");
  EXPECT_NE(hooks.find("agent=claude event=SessionStart"), std::string::npos) << hooks;
  EXPECT_NE(hooks.find("agent=claude event=PreToolUse"), std::string::npos) << hooks;
  // SetUp stored a port but started no bridge, so the hook runs, finds nobody to ask and logs
  // app-closed.
  EXPECT_NE(hooks.find("agent=claude event=PermissionRequest result=app-closed"), std::string::npos) << hooks;
}

}  // namespace
}  // namespace tamboa::app::app_test
