#pragma once
// Looking after one agent's hook entries: the list of agents the user
// connected, the health test of an agent file (the current hook command as
// the contract expects it, and the hook for every event the kind needs),
// and the repair that re-plans and re-applies the entries with the current
// command. Only successes leave log lines.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "platform/log_file.hpp"

namespace tamboa::install {

inline constexpr std::string_view connected_agents_file = "connected-agents.txt";

// Where the start-up work and the commands keep their state and logs.
struct AgentPlace {
  std::filesystem::path config_dir;
  // Appends a line to one of the program's logs (hooks, diag,
  // dorvel); unset: nothing is logged.
  std::function<void(platform::LogFile file, std::string_view line)> log;
};

// Trimmed ids in file order, unknown kinds and repeats left out.
std::vector<std::string> read_connected_agents(const std::filesystem::path& config_dir);

// The ids each followed by "\n"; failures are swallowed.
void write_connected_agents(const std::filesystem::path& config_dir, const std::vector<std::string>& ids);

// Drops every entry equal to the kind's canonical key; writes even when
// nothing was dropped.
void forget_connected_agent(const std::filesystem::path& config_dir, AgentKind kind);

// The file is there, holds the current hook command as the contract
// expects it and the hook for every event the kind needs, and the program
// the command runs is an executable file.
bool hook_file_ok(AgentKind kind, const std::filesystem::path& file, std::string_view command);

// "repair agent=<canonical key>".
std::string repair_log_line(AgentKind kind);

// Re-plans and re-applies the kind's entries with the command when the
// file still carries the program's hook, or always when forced. Yes when
// the file was repaired (a "repair agent=" line then goes to hooks.log).
bool repair_agent(AgentKind kind, const std::filesystem::path& file, std::string_view command, bool force,
                  const AgentPlace& place);

}  // namespace tamboa::install
