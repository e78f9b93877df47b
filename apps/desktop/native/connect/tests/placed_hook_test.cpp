// The hooks a start-up repair writes run the hook program that the build
// placed beside the desktop program: every written command, run the way
// its agent runs it, hands a notification to a running bridge.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "adapters/installers/agent_repair.hpp"
#include "adapters/installers/hook_program.hpp"
#include "adapters/installers/startup_repair.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/running_child.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::connect {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using K = AgentKind;

// Takes the hooks of seven agents along their whole path: the repair writes them, a Python script
// lists them as one JSON row per line, and each row's command runs as a child that is given the
// port and token of a live bridge. The order matters: the connected list is written before the
// repair, and the bridge's first line is read before a hook starts. Success is judged by each
// child's exit code and then by hooks.log.
const fs::path written_hooks = fs::path(TAMBOA_TEST_DATA) / "written_hooks.py";

class PlacedHook : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", "/usr/bin:/bin", 1);  // no Codex: its trust step answers at once
  }
  void TearDown() override {
    ::setenv("PATH", saved_path.c_str(), 1);
    TempHome::TearDown();
  }
  std::string saved_path;
};

TEST_F(PlacedHook, EveryCommandTheStartUpRepairWritesReachesTheBridge) {
  // The build's own layout: the hook commands name tam-boa-hook beside
  // tam-boa-desktop, and the build puts it there.
  const fs::path desktop = TAMBOA_DESKTOP_PROGRAM;
  ASSERT_EQ(fs::path(TAMBOA_HOOK_PROGRAM), desktop.parent_path() / hookbin::hook_file_name);
  // The fixed version takes the place of asking an installed Claude Code. At 2.1.139 its entries
  // carry the program and its arguments apart.
  const hookbin::HookProgramOptions program{desktop, [] { return std::optional<std::string>("2.1.139"); }};

  const std::vector<std::string> agents = {"claude", "codex", "copilot", "kimi", "hermes", "cline", "opencode"};
  install::write_connected_agents(config, agents);
  install::StartupOptions options;
  options.place.config_dir = config;
  options.hook_command = [&](K kind) { return hookbin::hook_command(kind, program); };
  install::startup_repair(options);
  // Compared in order, so an agent that the repair dropped or moved fails here.
  EXPECT_EQ(install::read_connected_agents(config), agents) << "every agent's hooks are whole";

  testing::RunningChild bridge({TAMBOA_BRIDGE_HOST_BIN});
  const auto started_line = bridge.read_line();
  // The port and token come from this line, so there is nothing to run the hooks against without
  // it.
  ASSERT_TRUE(started_line);
  const auto started = nlohmann::json::parse(*started_line);

  testing::ChildSpec list;
  list.argv = {TAMBOA_PYTHON, written_hooks.string(), home.string()};
  const auto listed = testing::run_child(list);
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  std::istringstream lines(listed.out);
  std::size_t ran = 0;
  for (std::string line; std::getline(lines, line); ++ran) {
    const auto row = nlohmann::json::parse(line);
    const std::string agent = row["agent"];
    testing::ChildSpec hook;
    hook.argv = row["argv"].get<std::vector<std::string>>();
    // Leak detection is off so that a leak report at exit cannot change the exit code checked
    // below.
    hook.env = {{"HOME", home.string()},
                {"PATH", "/usr/bin:/bin"},
                {"TAM_BOA_CONFIG_DIR", config.string()},
                {"TAM_BOA_BRIDGE_PORT", std::to_string(started["port"].get<int>())},
                {"TAM_BOA_BRIDGE_TOKEN", started["token"].get<std::string>()},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    hook.stdin_bytes = nlohmann::json{{"hook_event_name", row["event"]}, {"session_id", "placed-" + agent}}.dump();
    const auto result = testing::run_child(hook);
    EXPECT_EQ(result.exit_code, 0) << agent << " ran " << row["argv"].dump() << "\n" << result.err;
  }
  // An empty listing would skip the loop and pass unnoticed without this count.
  EXPECT_EQ(ran, agents.size());

  // Read only after the last hook has ended, so its entries are in the file.
  const std::string log = read_bytes(config / "logs" / "hooks.log");
  for (const auto& agent : agents) {
    bool reached = false;
    std::istringstream entries(log);
    for (std::string entry; std::getline(entries, entry);) {
      // Both pieces must stand in the same entry, or one agent's success could cover for another's
      // failure. The spaces around them keep a longer word from matching.
      reached = reached || (entry.find(" agent=" + agent + " event=") != std::string::npos &&
                            entry.find(" result=ok ") != std::string::npos);
    }
    EXPECT_TRUE(reached) << agent << " did not reach the bridge:\n" << log;
  }
}

}  // namespace
}  // namespace tamboa::connect
