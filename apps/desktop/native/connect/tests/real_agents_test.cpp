// Codex, Factory Droid and Pi load what the start-up repair wrote: each
// real agent from npm, run offline (this test process moves into a network
// namespace of its own, loopback only) against a fake model endpoint that
// asks for one shell command. The repair is the desktop program's own
// start-up work, run here in-process with the hook program copied into the
// temporary home. scripts/test installs the agents under the build tree
// (scripts/agents).
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/installers/hook_program.hpp"
#include "adapters/installers/startup_repair.hpp"
#include "desktop/native/connect/hook_repair_thread.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::connect {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

const fs::path agents_dir = fs::path(TAMBOA_BUILD_DIR) / "agents";
const fs::path test_data = TAMBOA_TEST_DATA;

fs::path agent_program(const char* folder, const char* program) {
  return agents_dir / folder / "node_modules" / ".bin" / program;
}

const fs::path codex_bin = agent_program("codex", "codex");
const fs::path droid_bin = agent_program("factory-droid", "droid");
const fs::path pi_bin = agent_program("pi", "pi");

std::string quoted(const std::string& text) { return hookbin::shell_quote(text); }

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// How one run reaches its model and, when asked, a bridge.
struct AgentRun {
  fs::path model;                       // the fake endpoint's script
  std::vector<std::string> model_args;  // after its command argument
  std::vector<fs::path> port_files;     // files whose 127.0.0.1:<port> is the endpoint's
  std::vector<std::string> argv;        // the agent's command line
  std::map<std::string, std::string> env;
  std::string bridge_answer;            // empty: no bridge runs
  int times = 1;                        // runs of the agent, `at_once` side by side
  int at_once = 1;
};

class RealAgents : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << "no network namespace of our own could be made";
    testing::ChildSpec up;
    up.argv = {"/usr/sbin/ip", "link", "set", "lo", "up"};
    up.limit = std::chrono::seconds(10);
    ASSERT_EQ(testing::run_child(up).exit_code, 0) << "loopback did not come up (iproute2)";
    hook = home / "opt" / "tamboa" / "tam-boa-hook";
    fs::create_directories(hook.parent_path());
    fs::copy_file(TAMBOA_HOOK_PROGRAM, hook);
    fs::create_directories(home / "work");
  }

  static void need(const fs::path& program) {
    ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program << " is missing: scripts/test installs it through scripts/agents";
  }

  // The desktop program's start-up backup and repair with these agents
  // connected; PATH holds Codex, as the user's does, so its hooks get trusted.
  void start_up(const std::vector<std::string>& connected) {
    std::string lines;
    for (const auto& id : connected) lines += id + "\n";
    fs::create_directories(config);
    write_bytes(config / install::connected_agents_file, lines);
    const char* saved = std::getenv("PATH");
    const std::string old_path = saved ? saved : "/usr/bin:/bin";
    ::setenv("PATH", (codex_bin.parent_path().string() + ":/usr/bin:/bin").c_str(), 1);
    auto options = startup_options();
    const hookbin::HookProgramOptions place{hook.parent_path() / "tam-boa-desktop",
                                            [] { return std::optional<std::string>(); }};
    options.hook_command = [place](AgentKind kind) { return hookbin::hook_command(kind, place); };
    // Codex's app-server starts slowly on a busy test machine.
    options.codex.deadline = std::chrono::seconds(60);
    install::startup_sweep(options);
    ::setenv("PATH", old_path.c_str(), 1);
  }

  // One offline run of the agent; the fake model asks it to touch the marker.
  testing::ChildResult run_agent(const AgentRun& run) {
    const fs::path port = home / "port";
    std::string s = "set -e\n";
    s += "/usr/bin/python3 " + quoted(run.model.string()) + " " + quoted(port.string()) + " " +
         quoted((home / "requests.log").string()) + " " + quoted("touch " + marker().string());
    for (const auto& arg : run.model_args) s += " " + quoted(arg);
    s += " &\nserver=$!\n";
    std::string bridge_env;
    if (!run.bridge_answer.empty()) {
      const fs::path out = home / "bridge.out";
      fs::create_directories(home / "bridge");
      fs::remove(out);
      s += quoted(TAMBOA_BRIDGE_HOST) + " --config " + quoted((home / "bridge").string()) + " --resolve " +
           quoted(run.bridge_answer) + " > " + quoted(out.string()) + " &\nbridge=$!\n";
      s += "trap 'kill $server $bridge' EXIT\n";
      s += "for i in $(seq 1 400); do [ -s " + quoted(out.string()) + " ] && break; sleep 0.05; done\n";
      s += "field() { /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' " +
           quoted(out.string()) + " \"$1\"; }\n";
      bridge_env = "TAM_BOA_BRIDGE_PORT=$(field port) TAM_BOA_BRIDGE_TOKEN=$(field token) ";
    } else {
      s += "trap 'kill $server' EXIT\n";
    }
    s += "for i in $(seq 1 400); do [ -f " + quoted(port.string()) + " ] && break; sleep 0.05; done\n";
    for (const auto& file : run.port_files) {
      s += "sed -i \"s/127\\.0\\.0\\.1:[0-9A-Z_]*/127.0.0.1:$(cat " + quoted(port.string()) + ")/g\" " +
           quoted(file.string()) + "\n";
    }
    s += "cd " + quoted((home / "work").string()) + "\n";
    s += "run_one() {\n  env -i HOME=" + quoted(home.string()) + " PATH=/usr/bin:/bin TAM_BOA_CONFIG_DIR=" +
         quoted(config.string()) + " ASAN_OPTIONS=detect_leaks=0 " + bridge_env;
    for (const auto& [name, value] : run.env) s += name + "=" + quoted(value) + " ";
    for (const auto& arg : run.argv) s += quoted(arg) + " ";
    s += "\n}\n";
    if (run.times == 1) {
      s += "run_one\n";
    } else {
      s += "n=0\nwhile [ $n -lt " + std::to_string(run.times) + " ]; do\n  pids=\n  k=0\n";
      s += "  while [ $k -lt " + std::to_string(run.at_once) + " ] && [ $n -lt " + std::to_string(run.times) +
           " ]; do run_one >/dev/null 2>&1 & pids=\"$pids $!\"; k=$((k + 1)); n=$((n + 1)); done\n";
      s += "  for p in $pids; do wait $p || true; done\ndone\n";
    }
    const fs::path script = home / "run.sh";
    write_bytes(script, s);
    fs::remove(port);
    testing::ChildSpec spec;
    spec.argv = {"/bin/sh", script.string()};
    spec.limit = std::chrono::seconds(120);
    return testing::run_child(spec);
  }

  fs::path marker() const { return home / "marker"; }
  std::string hooks_log() const { return read_bytes(config / "logs" / "hooks.log"); }
  std::string requests() const { return read_bytes(home / "requests.log"); }

  // Each piece follows "agent=<agent> event=" somewhere in hooks.log.
  void expect_logged(const std::string& agent, std::initializer_list<const char*> pieces) const {
    const std::string log = hooks_log();
    for (const char* piece : pieces) {
      EXPECT_NE(log.find("agent=" + agent + " event=" + piece), std::string::npos) << piece << "\n" << log;
    }
  }

  // The fake model's log shows it asked for the command.
  void expect_asked(const std::string& sign) const {
    EXPECT_NE(requests().find(sign), std::string::npos) << "the model asked for the command\n" << requests();
  }

  fs::path hook;
};

// Codex: the provider of the fake endpoint, approvals asked for, and the
// hooks file as an earlier version of the program wrote it (the three
// asynchronous entries), which the start-up repair finds and brings up to
// date.
TEST_F(RealAgents, CodexRunsTheHooksTheRepairWroteAndTrustedAndItsStopArrivesEveryTime) {
  need(codex_bin);
  const fs::path codex = home / ".codex";
  fs::create_directories(codex);
  write_bytes(codex / "config.toml",
              "model = \"fake-model\"\nmodel_provider = \"fake\"\napproval_policy = \"on-request\"\n"
              "sandbox_mode = \"workspace-write\"\n\n[model_providers.fake]\nname = \"Fake\"\n"
              "base_url = \"http://127.0.0.1:0/v1\"\nwire_api = \"responses\"\nenv_key = \"FAKE_KEY\"\n");
  const std::string command = hook.string() + " -e codex";
  std::string older = "{\"hooks\":{";
  const char* events[] = {"PermissionRequest", "SessionStart", "UserPromptSubmit", "PostToolUse", "Stop"};
  for (const char* event : events) {
    const bool async = std::string(event) == "UserPromptSubmit" || std::string(event) == "PostToolUse" ||
                       std::string(event) == "Stop";
    older += std::string(event == events[0] ? "" : ",") + "\"" + event + "\":[{\"hooks\":[{" +
             (async ? "\"async\":true," : "") + "\"command\":\"" + command + " " + event + "\",\"type\":\"command\"}]}]";
  }
  write_bytes(codex / "hooks.json", older + "}}\n");

  start_up({"codex"});
  const std::string written = read_bytes(codex / "hooks.json");
  EXPECT_EQ(written.find("async"), std::string::npos) << written;
  EXPECT_NE(read_bytes(codex / "config.toml").find("trusted_hash"), std::string::npos) << read_bytes(codex / "config.toml");

  const AgentRun run{test_data / "fake-responses.py", {}, {codex / "config.toml"},
                {codex_bin.string(), "exec", "--skip-git-repo-check", "Run the command you are given."},
                {{"FAKE_KEY", "sk-offline-test"}}, ""};
  const auto first = run_agent(run);
  EXPECT_EQ(first.exit_code, 0) << first.out << first.err;
  expect_asked("shell=exec_command");
  EXPECT_FALSE(fs::exists(marker())) << "without a bridge the command does not run";
  expect_logged("codex", {"SessionStart result=", "PreToolUse result=", "PermissionRequest result=app-closed"});

  // The end of every run reaches the hook (four runs at a time, to keep
  // the test short).
  fs::remove_all(config / "logs");
  AgentRun twenty = run;
  twenty.times = 20;
  twenty.at_once = 4;
  run_agent(twenty);
  const std::string all = hooks_log();
  EXPECT_EQ(count_of(all, "agent=codex event=SessionStart result="), 20u) << all;
  EXPECT_EQ(count_of(all, "agent=codex event=Stop result="), 20u) << all;
}

// Factory Droid: its bring-your-own-key model pointed at the fake endpoint.
// Its shell tool is Execute; the hook holds it for the desktop's answer.
class RealFactoryDroid : public RealAgents {
 protected:
  void SetUp() override {
    RealAgents::SetUp();
    if (HasFatalFailure()) return;
    need(droid_bin);
    fs::create_directories(home / ".factory");
    write_bytes(home / ".factory" / "settings.json",
                R"({"customModels":[{"model":"claude-test","displayName":"Fake","baseUrl":"http://127.0.0.1:0",)"
                R"("apiKey":"sk-offline-test","provider":"anthropic","maxOutputTokens":1024}]})"
                "\n");
    start_up({"factory"});
  }
  AgentRun run(std::vector<std::string> autonomy, std::string bridge_answer) const {
    std::vector<std::string> argv = {droid_bin.string(), "exec", "-m", "custom:Fake-0"};
    argv.insert(argv.end(), autonomy.begin(), autonomy.end());
    argv.push_back("Run the command you are given.");
    return {test_data / "fake-model.py",
            {"Execute", R"({"summary":"Touch the marker file now","riskLevel":"medium","riskLevelReason":"It makes a file."})"},
            {home / ".factory" / "settings.json"},
            argv,
            {},
            std::move(bridge_answer)};
  }
};

TEST_F(RealFactoryDroid, RunsTheHooksTheRepairWroteAndTheCommandDoesNotRunWithoutTheDesktop) {
  ASSERT_NE(read_bytes(home / ".factory" / "hooks.json").find("-e factory PreToolUse"), std::string::npos);
  run_agent(run({}, ""));
  expect_asked("bash=True");
  EXPECT_FALSE(fs::exists(marker())) << "without a bridge the command does not run";
  expect_logged("factory", {"SessionStart result=", "PreToolUse result=app-closed", "Stop result="});
}

TEST_F(RealFactoryDroid, TheDesktopsAnswerDecidesTheShellCommand) {
  // Droid would run it on its own at this autonomy: the desktop's deny stops it.
  run_agent(run({"--auto", "medium"}, "deny:Not now."));
  EXPECT_FALSE(fs::exists(marker())) << hooks_log();
  expect_logged("factory", {"PreToolUse result=card"});
  EXPECT_EQ(hooks_log().find("agent=factory event=PostToolUse"), std::string::npos) << hooks_log();
  // Droid would refuse it on its own at this autonomy: the desktop's allow runs it.
  fs::remove_all(config / "logs");
  run_agent(run({}, "allow"));
  EXPECT_TRUE(fs::exists(marker())) << hooks_log();
  expect_logged("factory", {"PreToolUse result=card", "PostToolUse result="});
}

// Pi: a provider of its models file pointed at the fake endpoint. Pi asks
// no one before a tool runs; the extension reports each step.
TEST_F(RealAgents, PiRunsTheExtensionTheRepairWroteUpToTheEndOfTheTurn) {
  need(pi_bin);
  const fs::path models = home / ".pi" / "agent" / "models.json";
  fs::create_directories(models.parent_path());
  write_bytes(models, R"({"providers":{"fake":{"baseUrl":"http://127.0.0.1:0","api":"anthropic-messages",)"
                      R"("apiKey":"sk-offline-test","models":[{"id":"claude-test"}]}}})"
                      "\n");
  start_up({"pi"});
  ASSERT_TRUE(fs::exists(home / ".pi" / "agent" / "extensions" / "tam-boa.js"));
  const auto result = run_agent({test_data / "fake-model.py",
                                 {"bash", "{}"},
                                 {models},
                                 {pi_bin.string(), "--provider", "fake", "--model", "claude-test", "-p",
                                  "Run the command you are given."},
                                 {},
                                 ""});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  expect_asked("bash=True");
  expect_logged("pi", {"UserPromptSubmit result=", "PreToolUse result=", "PostToolUse result=", "Stop result=",
                       "SessionEnd result="});
}

}  // namespace
}  // namespace tamboa::connect
