// The agents that take the program's JavaScript plugins (Cline's command
// line, OpenCode, Kilo Code) load what the start-up repair wrote: the real
// agents from npm, run offline in network (and process) namespaces of their
// own against a fake OpenAI-style model that asks for one shell command,
// with no desktop program running. scripts/agents installs them under the
// build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "adapters/installers/agent_repair.hpp"
#include "adapters/installers/hook_program.hpp"
#include "adapters/installers/startup_repair.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::connect {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

const fs::path plugin_agents_dir = fs::path(TAMBOA_BUILD_DIR) / "agents";
const fs::path chat_model = fs::path(TAMBOA_TEST_DATA) / "fake-chat-model.py";

struct PluginAgent {
  const char* id;
  AgentKind kind;
  const char* program;          // below agents/
  const char* plugin;           // the file the repair writes, below HOME
  const char* config;           // the agent's own settings, below HOME; empty: none
  const char* asked;            // the model's request log when it asked for the command
  const char* permission_line;  // what hooks.log shows for the permission ask
  std::vector<const char*> events;
};

const PluginAgent plugin_agents[] = {
    {"cline", AgentKind::cline, "cline/node_modules/.bin/cline", ".cline/plugins/tam-boa.js", "", "shell=run_commands",
     "agent=cline event=PreToolUse result=app-closed", {"agent=cline event=UserPromptSubmit", "agent=cline event=PostToolUse"}},
    {"opencode", AgentKind::opencode, "opencode/node_modules/.bin/opencode", ".config/opencode/plugins/tam-boa.js",
     ".config/opencode/opencode.json", "shell=bash", "agent=opencode event=none result=app-closed",
     {"agent=opencode event=session.created", "agent=opencode event=session.idle"}},
    {"kilo", AgentKind::kilo, "kilo/node_modules/.bin/kilo", ".config/kilo/plugins/tam-boa.js", ".config/kilo/kilo.json", "shell=bash",
     "agent=kilo event=none result=app-closed", {"agent=kilo event=session.created", "agent=kilo event=session.idle"}},
};

void PrintTo(const PluginAgent& agent, std::ostream* out) { *out << agent.id; }

// The settings OpenCode and Kilo read: the fake model as a custom
// provider, and shell commands asked about.
std::string provider_config(const std::string& port_file) {
  return "cat > \"$config\" <<EOF\n"
         "{\"provider\": {\"fake\": {\"npm\": \"@ai-sdk/openai-compatible\", \"name\": \"Fake\",\n"
         "  \"options\": {\"baseURL\": \"http://127.0.0.1:$(cat '" + port_file + "')/v1\", \"apiKey\": \"sk-offline\"},\n"
         "  \"models\": {\"fake-model\": {\"name\": \"Fake\", \"tool_call\": true}}}},\n"
         " \"model\": \"fake/fake-model\", \"permission\": {\"bash\": \"ask\"}, \"autoupdate\": false, \"share\": \"disabled\"}\n"
         "EOF\n";
}

class RealPluginAgents : public testing::TempHome, public ::testing::WithParamInterface<PluginAgent> {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    testing::ChildSpec probe;
    probe.argv = {"/usr/bin/unshare", "--net", "--pid", "--fork", "/usr/sbin/ip", "link", "set", "lo", "up"};
    probe.limit = std::chrono::seconds(10);
    ASSERT_EQ(testing::run_child(probe).exit_code, 0) << "no loopback-only namespaces could be made (unshare, iproute2)";
    hook = home / "opt" / "tamboa" / "tam-boa-hook";
    fs::create_directories(hook.parent_path());
    fs::copy_file(TAMBOA_HOOK_PROGRAM, hook);
  }

  // The start-up repair of a fresh start, with these agents connected.
  void repair(const std::vector<std::string>& ids) {
    install::write_connected_agents(config, ids);
    const hookbin::HookProgramOptions program{hook.parent_path() / "tam-boa-desktop", [] { return std::nullopt; }};
    install::StartupOptions options;
    options.place = {config, {}};
    options.hook_command = [program](AgentKind kind) { return hookbin::hook_command(kind, program); };
    options.play_offline = [] {};
    install::startup_repair(options);
  }

  // One offline run of the agent; the fake model asks it to touch the marker.
  testing::ChildResult run_agent(const PluginAgent& agent) {
    const fs::path bin = plugin_agents_dir / agent.program;
    const std::string port = (home / "port").string();
    const fs::path script = home / (std::string("run-") + agent.id + ".sh");
    std::ofstream out(script);
    out << "set -e\n/usr/sbin/ip link set lo up\n"
        << "/usr/bin/python3 '" << chat_model.string() << "' '" << port << "' '" << (home / "requests.log").string()
        << "' 'touch " << marker().string() << "' &\n"
        << "server=$!\ntrap 'kill $server' EXIT\n"
        << "for i in $(seq 1 200); do [ -f '" << port << "' ] && break; sleep 0.05; done\n"
        << "cd '" << home.string() << "'\n"
        << "run() { env -i HOME='" << home.string() << "' PATH=/usr/bin:/bin TAM_BOA_CONFIG_DIR='" << config.string()
        << "' ASAN_OPTIONS=detect_leaks=0 CLINE_SESSION_BACKEND_MODE=local CLINE_PLUGIN_IMPORT_TIMEOUT_MS=60000 "
        << "OPENCODE_DISABLE_AUTOUPDATE=1 '" << bin.string() << "' \"$@\"; }\n";
    if (*agent.config) {
      out << "config='" << (home / agent.config).string() << "'\nmkdir -p \"$(dirname \"$config\")\"\n"
          << provider_config(port) << "run run 'Run the command you are given.'\n";
    } else {
      // Cline takes a custom base URL only for an OpenAI-style provider.
      out << "run auth -p openai -k sk-offline -m fake-model -b http://127.0.0.1:$(cat '" << port << "')\n"
          << "run --auto-approve false 'Run the command you are given.'\n";
    }
    // The hooks an agent started just before it left run on; they end with
    // this namespace, so let them finish (never the pattern's own grep).
    out << "for i in $(seq 1 300); do grep -qs 'tam-boa-hoo[k]' /proc/[0-9]*/cmdline || break; sleep 0.1; done\n";
    out.close();
    fs::remove(home / "port");
    testing::ChildSpec spec;
    // Its own process namespace too: what the agent leaves running ends with it.
    spec.argv = {"/usr/bin/unshare", "--net", "--pid", "--fork", "--mount-proc", "/bin/sh", script.string()};
    spec.limit = std::chrono::seconds(180);
    return testing::run_child(spec);
  }
  fs::path marker() const { return home / "marker"; }
  std::string hooks_log() const { return read_bytes(config / "logs" / "hooks.log"); }

  fs::path hook;
};

// One case an agent, each within the test's time limit.
TEST_P(RealPluginAgents, LoadsOurPluginAndNoAskIsApprovedWithoutTheDesktop) {
  const PluginAgent& agent = GetParam();
  const fs::path bin = plugin_agents_dir / agent.program;
  ASSERT_EQ(::access(bin.c_str(), X_OK), 0) << bin << " is missing: scripts/test installs it through scripts/agents";
  repair({agent.id});
  ASSERT_TRUE(fs::exists(home / agent.plugin)) << "the start-up repair wrote no plugin";

  const auto run = run_agent(agent);
  EXPECT_NE(read_bytes(home / "requests.log").find(agent.asked), std::string::npos) << run.out << run.err;
  EXPECT_FALSE(fs::exists(marker())) << "without a bridge the command does not run\n" << run.out << run.err;
  const std::string log = hooks_log();
  EXPECT_NE(log.find(agent.permission_line), std::string::npos) << log << run.out << run.err;
  for (const char* event : agent.events) EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Agents, RealPluginAgents, ::testing::ValuesIn(plugin_agents),
                         [](const ::testing::TestParamInfo<PluginAgent>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace tamboa::connect
