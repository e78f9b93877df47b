#pragma once
// The agent status commands of the settings and onboarding pages: the
// per-agent self-test table, the raw detection, the recommended auto-run
// agents and taking every hook out again.
#include <span>
#include <string>
#include <vector>

#include "desktop/native/connect/connection.hpp"
#include "desktop/native/connect/remove_hooks.hpp"
#include "desktop/native/ipc/command.hpp"

namespace tamboa::connect {

std::span<const ipc::Command<Connection>> agent_status_commands();

struct SelftestAgentStatus {
  std::string id;
  std::string name;
  bool present = false;
  bool hookInstalled = false;
  bool hookHealthy = false;
  bool canInstall = false;
  std::string note;
  bool operator==(const SelftestAgentStatus&) const = default;
};

// The 17 rows for the agents the detection found present (their ids).
std::vector<SelftestAgentStatus> selftest_agent_rows(const std::vector<std::string>& present);

// The auto-run list with grok, cursor, windsurf, antigravity, cline,
// augment and kiro added, each once, at its end.
std::vector<CommandAgent> with_recommended(std::vector<CommandAgent> auto_run);

// The connected-agents list after a removal: the ids whose agent still
// runs the program's hook stay.
std::vector<std::string> still_connected(const std::vector<std::string>& listed,
                                         const std::vector<AgentRemoval>& outcomes);

}  // namespace tamboa::connect
