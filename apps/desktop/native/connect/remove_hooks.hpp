#pragma once
// Taking the program out of every agent at once (the settings page and the
// --remove-agent-hooks mode), and out of one agent (the connect page's
// restore). Real agent files only: while TAM_BOA_CONFIG_DIR names a test
// profile, removing everything is refused and only logged.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/answer.hpp"

namespace tamboa::connect {

// claude, codex, cursor, grok, gemini, copilot, windsurf, antigravity,
// cline, kilo, opencode.
std::span<const AgentKind> removal_list();

// Nothing when every file of the agent is free of the program's hooks;
// else the error for the user (a file that kept our entries counts as not
// removed).
installers::Failure remove_agent_hooks_for(AgentKind kind);

// What taking the program out of one agent came to.
struct AgentRemoval {
  AgentKind kind = AgentKind::other;
  installers::Failure error;  // the text for the user; none when it went through
  bool kept = false;          // some file still runs the program's hook
};

// Every agent of the list, in its order, one failure stopping none of the
// others; none while a test profile is set (only logged then). Logs
// "hook-remove kept agent=<key>" to dorvel.log for each agent that kept
// entries.
std::optional<std::vector<AgentRemoval>> remove_hooks_of_every_agent();

// Every agent of the list, one failure stopping none of the others. Logs
// "hook-remove kept agent=<key>" to dorvel.log for each agent that kept
// entries and answers their keys.
std::vector<std::string> remove_all_hooks();

// The --remove-agent-hooks mode: the removal, the logs written out, 0.
int remove_agent_hooks_mode();

}  // namespace tamboa::connect
