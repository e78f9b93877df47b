/*
 * Swaps and queries the approval policy and the agent modes held in BridgeState. Each coroutine
 * takes the lock of the field it touches and keeps it until it ends, so a reader gets the old
 * value or the new one, never a mix.
 */
#include "bridge/server/bridge_policy.hpp"

#include "bridge/server/bridge_state.hpp"

namespace tamboa::server {

runtime::Task<void> apply_agent_modes(BridgeState& bridge, ApprovalSettings settings) {
  // Built before the lock is awaited, so approval checks wait only for the move.
  ApprovalPolicy policy = policy_from_settings(settings);
  auto held = co_await bridge.policy_lock.lock();
  bridge.policy = std::move(policy);
}

runtime::Task<void> set_agent_modes(BridgeState& bridge, config::AgentModes modes) {
  auto held = co_await bridge.agent_modes_lock.lock();
  bridge.agent_modes = std::move(modes);
}

// The strings come by value because the coroutine may be suspended at the lock after the caller's
// own texts are gone.
runtime::Task<bool> guard_hit(BridgeState& bridge, std::string tool_name, std::string target,
                              std::optional<std::string> project) {
  auto held = co_await bridge.policy_lock.lock();
  // The first argument is a policy, which selects the plain overload, not this coroutine again.
  co_return guard_hit(bridge.policy, tool_name, target, project);
}

runtime::Task<bool> approval_mode_for(BridgeState& bridge, std::string agent, std::string tool_name,
                                      std::string target, std::optional<std::string> project) {
  auto held = co_await bridge.policy_lock.lock();
  co_return approval_allows(bridge.policy, agent, tool_name, target, project);
}

}  // namespace tamboa::server
