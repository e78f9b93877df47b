#pragma once
// The approval settings and agent modes as the running bridge holds them:
// each behind its own lock, replaced whole, read under the lock.
#include <optional>
#include <string>

#include "bridge/config/agent_modes.hpp"
#include "bridge/server/approval_policy.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// Builds the whole new policy first and swaps it in under one lock, so no
// request sees the defaults between a reset and a refill.
runtime::Task<void> apply_agent_modes(BridgeState& bridge, ApprovalSettings settings);

// Replaces the agent modes whole.
runtime::Task<void> set_agent_modes(BridgeState& bridge, config::AgentModes modes);

// The request hits an enabled safety guard.
runtime::Task<bool> guard_hit(BridgeState& bridge, std::string tool_name, std::string target,
                              std::optional<std::string> project);

// The agent's approval mode lets this request run without asking.
runtime::Task<bool> approval_mode_for(BridgeState& bridge, std::string agent, std::string tool_name,
                                      std::string target, std::optional<std::string> project);

}  // namespace tamboa::server
