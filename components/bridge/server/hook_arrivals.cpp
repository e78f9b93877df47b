/*
 * Keeps a short log of hook calls on the bridge state: one coroutine appends under
 * recent_hooks_lock, the other copies the log under the same lock and works out each entry's age.
 */
#include "bridge/server/hook_arrivals.hpp"

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/request_fields.hpp"

namespace tamboa::server {

runtime::Task<void> note_hook_arrival(BridgeState& bridge, CommandAgent agent, const json_text::Json& payload,
                                      std::string word) {
  HookArrival arrival;
  arrival.agent = std::string(command::agent_id(agent));
  arrival.client_version = client_version(payload);
  arrival.word = std::move(word);
  auto held = co_await bridge.recent_hooks_lock.lock();
  // Number and time are taken with the lock held, so list order and sequence order agree.
  arrival.sequence = bridge.next_hook_sequence.fetch_add(1);
  arrival.arrived = bridge.now();
  bridge.recent_hooks.push_back(std::move(arrival));
  while (bridge.recent_hooks.size() > recent_hook_limit) bridge.recent_hooks.pop_front();
}

runtime::Task<std::vector<RecentHook>> recent_hooks(BridgeState& bridge) {
  std::vector<RecentHook> copy;
  {
    auto held = co_await bridge.recent_hooks_lock.lock();
    const auto now = bridge.now();
    copy.reserve(bridge.recent_hooks.size());
    for (const auto& arrival : bridge.recent_hooks) {
      const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - arrival.arrived).count();
      // An arrival 1,500 ms old gives 1500; a negative difference cast to unsigned would become
      // huge, hence the 0.
      copy.push_back({arrival, age > 0 ? static_cast<std::uint64_t>(age) : 0});
    }
  }
  co_return copy;
}

}  // namespace tamboa::server
