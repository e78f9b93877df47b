#pragma once
// The bridge's log of recent hook arrivals, which the agent self-test
// reads: the newest 32, numbered from 1 in arrival order.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "platform/json_text.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

inline constexpr std::size_t recent_hook_limit = 32;

struct HookArrival {
  std::string agent;           // the command agent's id text
  std::string client_version;  // or "unknown"
  std::chrono::steady_clock::time_point arrived;
  std::string word;  // what the route did ("card", "passed", ...)
  std::uint64_t sequence = 0;
};

// An arrival as the self-test gets it: with its age.
struct RecentHook {
  HookArrival arrival;
  std::uint64_t age_ms = 0;  // 0 when the arrival lies after now
};

// Appends an arrival with the next sequence number, dropping the oldest
// beyond 32.
runtime::Task<void> note_hook_arrival(BridgeState& bridge, CommandAgent agent, const json_text::Json& payload,
                                      std::string word);

// A copy of the log, oldest first.
runtime::Task<std::vector<RecentHook>> recent_hooks(BridgeState& bridge);

}  // namespace tamboa::server
