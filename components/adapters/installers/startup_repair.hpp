#pragma once
// Once per start, after the bridge is up, on a thread nobody waits for:
// tidy the backup left-overs in eleven agents' folders, repair outdated
// entries of the program's own in their files (keeping Grok's disabled
// list and Codex's trust in step), re-install or forget the agents the
// user connected, and confirm the hooks paused at the last quit. Nothing
// talks to the user but, at most once per ten minutes, the "offline" cue.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/agent_repair.hpp"
#include "adapters/installers/answer.hpp"
#include "adapters/installers/codex_trust.hpp"

namespace tamboa::install {

inline constexpr std::string_view hooks_paused_file = "hooks-paused.txt";

// The agents the start-up sweep, repair and seeding visit, in this order.
std::span<const AgentKind> startup_agents();

struct StartupOptions {
  AgentPlace place;
  // hookbin::hook_command (in the user's language); an error skips the agent.
  std::function<installers::Answer<std::string>(AgentKind)> hook_command;
  // sound::play_cue("offline").
  std::function<void()> play_offline;
  // Unix milliseconds now; unset: the system clock.
  std::function<std::uint64_t()> now_ms;
  // The cue's clock; unset: the process-wide one.
  std::atomic<std::uint64_t>* cue_clock = nullptr;
  CodexTrustOptions codex;
};

// The sweep of the agents' folders, then startup_repair.
void startup_sweep(const StartupOptions& options);

// Phase 1 (repair of the start-up agents), phase 2 (connected agents),
// phase 3 (the paused list).
void startup_repair(const StartupOptions& options);

// Claude family, phase 2: the program's hook for the Claude events the
// settings lack, copied from an own entry already there. Answers the
// events it added (none when it wrote nothing).
std::vector<std::string> claude_hook_add(const std::filesystem::path& settings, const std::filesystem::path& config_dir);

}  // namespace tamboa::install
