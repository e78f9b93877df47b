// The guided self-test end to end: the real Claude Code from npm, offline
// against a fake model endpoint that asks it to run the command the
// self-test handed out, with the program's hooks in its settings, the
// real hook program and a real bridge on loopback (this test process moves
// into a network namespace of its own), and the self-test's commands
// posted by the settings window's page through the command router.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "adapters/installers/claude_settings.hpp"
#include "adapters/installers/claude_version.hpp"
#include "adapters/installers/hook_program.hpp"
#include "bridge/config/stored_bridge.hpp"
#include "bridge/server/bridge_start.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/resolve_request.hpp"
#include "desktop/native/app/ipc/router.hpp"
#include "desktop/native/app/road_wiring.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"
#include "desktop/native/selftest/selftest_host.hpp"
#include "platform/files.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/real_agents.hpp"
#include "tests/support/run_task.hpp"

namespace tamboa::app::app_test {
namespace {

namespace fs = std::filesystem;
using ::tamboa::testing::read_bytes;

const fs::path selftest_claude_bin = ::tamboa::testing::real_claude_bin();
const fs::path selftest_fake_model =
    (fs::path(TAMBOA_TEST_DATA) / ".." / ".." / ".." / "connect" / "tests" / "data" / "fake-model.py").lexically_normal();

class RealClaudeSelftest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The step texts are compared word for word in English, and these variables are the ones that
    // choose a message language.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    ASSERT_EQ(::access(selftest_claude_bin.c_str(), X_OK), 0) << "Claude Code is missing: scripts/test installs it through scripts/agents";
    // Done before the bridge starts and before any agent runs, since children started from here
    // inherit the namespace and must meet the bridge on the same loopback.
    ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << "no network namespace of our own could be made";
    ::tamboa::testing::ChildSpec up;
    up.argv = {"/usr/sbin/ip", "link", "set", "lo", "up"};
    up.limit = std::chrono::seconds(10);
    ASSERT_EQ(::tamboa::testing::run_child(up).exit_code, 0) << "loopback did not come up (iproute2)";

    // Claude Code's settings run the hook program copied into the home.
    const fs::path program_dir = home / "opt" / "tamboa";
    fs::create_directories(program_dir);
    fs::copy_file(TAMBOA_HOOK_PROGRAM, program_dir / "tam-boa-hook");
    const char* saved = std::getenv("PATH");
    // Copied before PATH changes, since setenv may invalidate what getenv returned.
    const std::string old_path = saved ? saved : "/usr/bin:/bin";
    ::setenv("PATH", selftest_claude_bin.parent_path().c_str(), 1);
    const auto version = install::read_claude_version();
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(version);
    const hookbin::HookProgramOptions place{program_dir / "tam-boa-desktop", [version] { return version; }};
    const auto command = hookbin::hook_command(AgentKind::claude, place);
    ASSERT_TRUE(command) << command.error();
    const fs::path settings = home / ".claude" / "settings.json";
    // The apply below takes the hash from this plan along with the same command and config folder,
    // so both steps describe the same change.
    const auto preview = install::plan_claude_settings(settings, *command, config);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(install::apply_claude_settings(settings, preview->diffHash, *command, config));

    // The bridge the hooks find through bridge.json, with a page that stays
    // live for the whole test.
    const std::string token = config::new_token();
    // No page sends heartbeats in this test. The timeout is ten minutes so that the flag set once
    // below does not lapse while the agent runs.
    server::BridgeConfig bridge_config{.token = token, .config_dir = config, .page_timeout = std::chrono::minutes(10)};
    auto started = server::start(runtime, bridge_config);
    ASSERT_TRUE(std::holds_alternative<server::BridgeHandle>(started));
    // The shared pointer is taken out first, because the handle itself is moved away a few lines
    // further on.
    bridge = std::get<server::BridgeHandle>(started).bridge;
    // The call gives back an error if there is one, so false is success. The port and token
    // written here must be those of the running bridge, or the hooks could not reach it.
    ASSERT_FALSE(platform::write_private_file((config / config::stored_bridge_file).string(),
                                              config::stored_bridge_json({bridge->port, token})));
    // The handle is moved into the state under its lock. State and handle are passed as parameters
    // and not captured, because a coroutine keeps its parameters in its own frame while captures
    // live only as long as the lambda.
    runtime_test::run_task(runtime.executor(), [](AppState& s, server::BridgeHandle h) -> runtime::Task<void> {
      auto slot = co_await s.running_bridge.lock();
      *slot = std::move(h);
    }(state, std::move(std::get<server::BridgeHandle>(started))));
    // No real page reports ready here, so the bridge's flag and the dorvel record's flag are both
    // set by hand.
    runtime_test::run_task(runtime.executor(), server::set_page_alive(*bridge, true));
    dorvel.record.page_live.store(true);

    make_selftest(*app);
    ASSERT_NE(app->selftest, nullptr);
    // The application holds only a plain pointer; the fixture takes ownership and has to clear
    // that pointer before the host is deleted.
    selftest_host.reset(app->selftest);
    // Puts the probe folder inside the test's home.
    app->selftest->options.temp_folder = home / "tmp";
    // The handlers keep a copy of the application handle, so they are installed after the
    // self-test has been set on it.
    install_shell_handlers(*app);
  }
  // The agent's thread is joined first, because it writes to run and destroying a joinable thread
  // ends the process. The host stays alive through the base teardown, and the application's
  // pointer is cleared before the host goes.
  void TearDown() override {
    if (agent.joinable()) agent.join();
    AppFixture::TearDown();
    app->selftest = nullptr;
    selftest_host.reset();
  }

  struct Got {
    bool ok = false;
    std::string json;
  };
  Got post(std::string_view cmd, const std::string& args = "{}") {
    // Only a reply beyond this count ends the wait, and the newest one is returned, so one call
    // must finish before the next is posted.
    const std::size_t before = windows.replies().size();
    const std::string message =
        "{\"id\":" + std::to_string(++ids) + ",\"cmd\":\"" + std::string(cmd) + "\",\"args\":" + args + "}";
    EXPECT_TRUE(page_posts("settings", message));
    if (!pump_until([&] { return windows.replies().size() > before; }, std::chrono::seconds(20))) return {};
    const auto reply = windows.replies().back();
    return {reply.ok, reply.value_json};
  }
  // Polls afresh on each call and returns the status and detail as one string, such as "PASS Card
  // appeared on the dorvel.". An id that is not among the steps gives "(none)".
  std::string step(const std::string& id) {
    const Got polled = post("selftest_poll");
    EXPECT_TRUE(polled.ok) << polled.json;
    const auto reply = nlohmann::json::parse(polled.json);
    for (const auto& s : reply["steps"]) {
      if (s["id"] == id) return s["status"].get<std::string>() + " " + s["detail"].get<std::string>();
    }
    return "(none)";
  }

  // One offline run of `claude -p` in the background, asked by the model
  // to run `command`.
  void start_agent(const std::string& command) {
    const fs::path port = home / "port";
    // The runs share one home. A port file left by the run before would end the script's wait at
    // once and send the agent to a server that has stopped.
    fs::remove(port);
    std::string s = "set -e\n";
    // Quoting matters most for the command, which holds single quotes of its own and must reach
    // the fake model as one argument.
    s += "/usr/bin/python3 " + hookbin::shell_quote(selftest_fake_model.string()) + " " + hookbin::shell_quote(port.string()) +
         " " + hookbin::shell_quote((home / "requests.log").string()) + " " + hookbin::shell_quote(command) + " &\n";
    s += "server=$!\ntrap 'kill $server' EXIT\n";
    // Waits at most 400 × 0.05 s = 20 s for the model server to write its port.
    s += "for i in $(seq 1 400); do [ -f " + hookbin::shell_quote(port.string()) + " ] && break; sleep 0.05; done\n";
    s += "cd " + hookbin::shell_quote(home.string()) + "\n";
    // The environment starts empty: HOME leads the agent to the settings applied in SetUp, and
    // TAM_BOA_CONFIG_DIR leads the hook to the bridge file.
    s += "env -i HOME=" + hookbin::shell_quote(home.string()) + " PATH=/usr/bin:/bin TAM_BOA_CONFIG_DIR=" +
         hookbin::shell_quote(config.string()) +
         " ASAN_OPTIONS=detect_leaks=0 ANTHROPIC_BASE_URL=http://127.0.0.1:$(cat " + hookbin::shell_quote(port.string()) +
         ") ANTHROPIC_API_KEY=sk-offline-test DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 "
         "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 " +
         hookbin::shell_quote(selftest_claude_bin.string()) + " -p 'Run the command you are given.' --output-format json\n";
    const fs::path script = home / "run.sh";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // the thread starts.
    std::ofstream(script) << s;
    // Assigning to a thread that is still joinable would end the process.
    if (agent.joinable()) agent.join();
    // Runs in the background because the agent blocks on its hook until the test answers the card.
    // The thread writes run, so run may be read only after a join.
    agent = std::thread([this, script] {
      ::tamboa::testing::ChildSpec spec;
      spec.argv = {"/bin/sh", script.string()};
      spec.limit = std::chrono::seconds(120);
      run = ::tamboa::testing::run_child(spec);
    });
  }
  void wait_agent() {
    // The join comes before run is read, so the result is complete.
    if (agent.joinable()) agent.join();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  }

  // The id of the card the agent's hook waits on.
  std::string waiting_card() {
    std::string id;
    EXPECT_TRUE(::tamboa::testing::eventually(
        [&] {
          // Looks at the pending list under its lock and copies the id out, so nothing points into
          // the list once the lock is released. An empty string means that no card is there yet.
          // The first entry is taken, which fits one agent running at a time.
          id = runtime_test::run_task(runtime.executor(), [](server::BridgeState& b) -> runtime::Task<std::string> {
            auto held = co_await b.pending_lock.lock();
            co_return b.book.pending.empty() ? std::string() : b.book.pending.front().id;
          }(*bridge));
          return !id.empty();
        },
        std::chrono::seconds(90), std::chrono::milliseconds(50)))
        << "no card came";
    return id;
  }
  void answer(const std::string& id, server::Reply reply) {
    // A value coming back means the answer was refused, for instance passing an id that is not
    // accepted; the test expects none.
    const auto refused = runtime_test::run_task(runtime.executor(), server::resolve_request(*bridge, id, std::move(reply)));
    EXPECT_FALSE(refused.has_value());
  }

  // Shared with the handle stored in the application state, so the tests can reach the bridge
  // directly.
  std::shared_ptr<server::BridgeState> bridge;
  std::unique_ptr<selftest::SelftestHost> selftest_host;
  std::thread agent;
  ::tamboa::testing::ChildResult run;
  std::uint64_t ids = 0;
};

TEST_F(RealClaudeSelftest, ApproveDenyAndTheFailSafeAreGradedAndTheReportKeepsTheHomePrivate) {
  const Got begun = post("selftest_begin", R"({"agent":"claude"})");
  ASSERT_TRUE(begun.ok) << begun.json;
  const std::string command = nlohmann::json::parse(begun.json)["command"];
  const std::string quoted_prefix = "printf 'tam-boa-ok\\n' > '";
  // The command has the form printf 'tam-boa-ok\n' > '<folder>/note.txt'. Dropping the prefix and
  // the closing quote leaves the path, and its parent is the probe folder.
  const fs::path folder = fs::path(command.substr(quoted_prefix.size(), command.size() - quoted_prefix.size() - 1)).parent_path();
  ASSERT_TRUE(fs::is_directory(folder)) << command;
  // The starting point: nothing has run yet, so a later PASS must come from the agent's own hook
  // call.
  EXPECT_EQ(step("hook"), "FAIL Hook not called \u2014 agent config not loaded, restart the agent.");

  // Approve: the card is allowed and the command writes the probe.
  start_agent(command);
  // The answer has to come between starting the agent and waiting for it. Joined first, the test
  // would wait for an agent that is itself waiting for this answer.
  answer(waiting_card(), server::reply::Allow{});
  wait_agent();
  EXPECT_TRUE(step("hook").starts_with("PASS Hook called by claude ")) << step("hook");
  EXPECT_EQ(step("card"), "PASS Card appeared on the dorvel.");
  EXPECT_EQ(step("approve"), "PASS Approve ran the command. The test file matched.");
  EXPECT_EQ(read_bytes(folder / "note.txt"), "tam-boa-ok\n");

  // Deny: the probe is taken away, the same command is asked for again and
  // refused on its card.
  ASSERT_TRUE(post("selftest_mark", R"({"field":"deny","value":true})").ok);
  // The mark removes the approved run's file. Were it still there, its presence after the denied
  // run would say nothing about the denial.
  EXPECT_FALSE(fs::exists(folder / "note.txt"));
  start_agent(command);
  answer(waiting_card(), server::reply::Deny{});
  wait_agent();
  EXPECT_EQ(step("deny"), "PASS Deny left the test file absent.");

  // The fail-safe: paused, the hook gets the fallback at once and the
  // command does not run.
  ASSERT_TRUE(post("selftest_pause").ok);
  EXPECT_FALSE(bridge->page_alive.load());
  start_agent(command);
  // No card is answered in this run: with the page flag off the hook returns by itself, so the
  // agent can be joined directly.
  wait_agent();
  EXPECT_FALSE(fs::exists(folder / "note.txt"));
  EXPECT_NE(read_bytes(config / "logs" / "hooks.log").find("event=PermissionRequest result=app-closed"), std::string::npos);
  // The program cannot see the agent's own prompt, so the step stays at WAIT until the user's mark
  // is posted.
  EXPECT_EQ(step("failsafe"),
            "WAIT Pause is on. Run the command again. Then say whether the agent's own prompt appeared.");
  ASSERT_TRUE(post("selftest_mark", R"({"field":"failsafe","value":true})").ok);
  EXPECT_EQ(step("failsafe"), "PASS The agent's own prompt appeared, and the command did not run.");
  ASSERT_TRUE(post("selftest_resume").ok);
  // Resuming turns the bridge flag on again without a heartbeat from a page.
  EXPECT_TRUE(bridge->page_alive.load());

  // The report: both files, and nothing of the home or the user in it.
  const Got report = post("selftest_report");
  ASSERT_TRUE(report.ok) << report.json;
  // The reply is a JSON string, and parsing it turns the escaped line breaks back into real ones
  // for the comparisons below.
  const std::string text = nlohmann::json::parse(report.json).get<std::string>();
  // The probe folder's name is also the name of both report files.
  const std::string name = folder.filename().string();
  EXPECT_TRUE(fs::exists(config / "selftest" / (name + ".md")));
  EXPECT_TRUE(fs::exists(config / "selftest" / (name + ".json")));
  // The reply is the saved Markdown with a Display section added at its end, so the text returned
  // is longer than the file.
  EXPECT_EQ(read_bytes(config / "selftest" / (name + ".md")) + "\n\n## Display\n\n"
                "WAIT Move the mouse to another screen. The dorvel should stay on Settings \u2192 Display.\n",
            text);
  EXPECT_NE(text.find("- card PASS ("), std::string::npos) << text;
  // The deny mark took the approved run's file away again.
  EXPECT_NE(text.find("- approve WAIT: Press Approve on the dorvel.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("- deny PASS: Deny left the test file absent.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("## Log\n\n- hook agent=claude version="), std::string::npos) << text;
  // The probe folder lies inside the home, so a path copied into the report unchanged would be
  // caught here.
  EXPECT_EQ(text.find(home.string()), std::string::npos) << text;
  // getpwuid returns null when the user has no account entry, and then there is no name to look
  // for.
  if (const passwd* account = ::getpwuid(::geteuid())) {
    const std::string user = account->pw_name;
    const std::string lower_text = [&] {
      std::string t = text;
      // The cast is needed because tolower is undefined for negative values, which a plain char
      // gives for bytes above 127 where char is signed.
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return t;
    }();
    EXPECT_EQ(lower_text.find(user), std::string::npos) << text;
  }

  ASSERT_TRUE(post("selftest_finish").ok);
  // Finishing takes the probe folder away, so it comes last, after the steps that read or write
  // there.
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace tamboa::app::app_test
