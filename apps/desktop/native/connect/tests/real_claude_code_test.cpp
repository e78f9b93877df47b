// Claude Code itself loads what the installer wrote: the real agent from
// npm, run offline in a network namespace of its own (loopback only)
// against a fake model endpoint that asks for one shell command.
// scripts/test installs the agent under the build tree (scripts/agents).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "adapters/installers/claude_settings.hpp"
#include "adapters/installers/claude_version.hpp"
#include "adapters/installers/hook_program.hpp"
#include "adapters/installers/hook_removal.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/real_agents.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::connect {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

const fs::path claude_bin = ::tamboa::testing::real_claude_bin();
const fs::path fake_model = fs::path(TAMBOA_TEST_DATA) / "fake-model.py";

class RealClaudeCode : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_EQ(::access(claude_bin.c_str(), X_OK), 0) << "Claude Code is missing: scripts/test installs it through scripts/agents";
    testing::ChildSpec probe;
    probe.argv = {"/usr/bin/unshare", "--net", "/usr/sbin/ip", "link", "set", "lo", "up"};
    probe.limit = std::chrono::seconds(10);
    ASSERT_EQ(testing::run_child(probe).exit_code, 0) << "no loopback-only network namespace could be made (unshare, iproute2)";
    hook = home / "opt" / "tamboa" / "tam-boa-hook";
    fs::create_directories(hook.parent_path());
    fs::copy_file(TAMBOA_HOOK_PROGRAM, hook);
    settings = home / ".claude" / "settings.json";
  }

  // One offline run of `claude -p`; the fake model asks it to touch the marker.
  testing::ChildResult run_agent(const std::vector<std::string>& extra) {
    const fs::path script = home / "run.sh";
    std::ofstream out(script);
    out << "set -e\n/usr/sbin/ip link set lo up\n"
        << "/usr/bin/python3 '" << fake_model.string() << "' '" << (home / "port").string() << "' '"
        << (home / "requests.log").string() << "' 'touch " << marker().string() << "' &\n"
        << "server=$!\ntrap 'kill $server' EXIT\n"
        << "for i in $(seq 1 200); do [ -f '" << (home / "port").string() << "' ] && break; sleep 0.05; done\n"
        << "cd '" << home.string() << "'\n"
        << "env -i HOME='" << home.string() << "' PATH=/usr/bin:/bin TAM_BOA_CONFIG_DIR='" << config.string() << "' "
        << "ASAN_OPTIONS=detect_leaks=0 ANTHROPIC_BASE_URL=http://127.0.0.1:$(cat '" << (home / "port").string() << "') "
        << "ANTHROPIC_API_KEY=sk-offline-test DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 "
        << "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 '" << claude_bin.string()
        << "' -p 'Run the command you are given.' --output-format json";
    for (const auto& arg : extra) out << " '" << arg << "'";
    out << "\n";
    out.close();
    fs::remove(home / "port");
    testing::ChildSpec spec;
    spec.argv = {"/usr/bin/unshare", "--net", "/bin/sh", script.string()};
    spec.limit = std::chrono::seconds(120);
    return testing::run_child(spec);
  }
  fs::path marker() const { return home / "marker"; }
  std::string hooks_log() const { return read_bytes(config / "logs" / "hooks.log"); }

  fs::path hook;
  fs::path settings;
};

TEST_F(RealClaudeCode, RunsOurHookFromTheSettingsWeWroteAndTheCommandDoesNotRun) {
  // The command as the program builds it for the installed version.
  const char* saved = std::getenv("PATH");
  const std::string old_path = saved ? saved : "/usr/bin:/bin";
  ::setenv("PATH", claude_bin.parent_path().c_str(), 1);
  const auto version = install::read_claude_version();
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(version);
  const hookbin::HookProgramOptions options{hook.parent_path() / "tam-boa-desktop", [&] { return version; }};
  const auto command = hookbin::hook_command(AgentKind::claude, options);
  ASSERT_TRUE(command) << command.error();
  const auto preview = install::plan_claude_settings(settings, *command, config);
  ASSERT_TRUE(preview);
  ASSERT_TRUE(install::apply_claude_settings(settings, preview->diffHash, *command, config));

  const auto run = run_agent({});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(read_bytes(home / "requests.log").find("bash=True"), std::string::npos) << "the model asked for the command";
  EXPECT_FALSE(fs::exists(marker())) << "without a bridge the command does not run";
  const std::string log = hooks_log();
  EXPECT_NE(log.find("agent=claude event=PreToolUse"), std::string::npos) << log;
  EXPECT_NE(log.find("agent=claude event=SessionStart"), std::string::npos) << log;
  EXPECT_NE(log.find("agent=claude event=PermissionRequest result=app-closed"), std::string::npos) << log;
  // From 2.1.139 the entries carry the program and its arguments apart, and
  // the agent word still reaches the hook program.
  EXPECT_NE(read_bytes(settings).find("\"args\": ["), std::string::npos);

  // Once our entries are removed the agent runs none of our hooks, and a
  // command it is allowed to run runs.
  const auto removal = hook_match::remove_kind_hooks(AgentKind::claude, settings, config);
  EXPECT_TRUE(removal.kept.empty());
  fs::remove_all(config / "logs");
  const auto again = run_agent({"--allowedTools", "Bash"});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(config / "logs" / "hooks.log")) << hooks_log();
}

}  // namespace
}  // namespace tamboa::connect
