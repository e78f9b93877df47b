/*
 * Turns a session quiet when no newer update came during the delay. Arming counts up the session's
 * generation and hands that number to a sleeping task; on waking, the task compares it with the
 * current one, looks for the agent's program and then changes the row under sessions_lock. The
 * generations and the process names have mutexes of their own, taken only inside plain functions,
 * so neither is held across a co_await.
 */
#include "bridge/server/quiet_timers.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include "adapters/capabilities/capability.hpp"
#include "adapters/live/timestamps.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/session_sends.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::server {
namespace {

// If a session was armed as 1 and then as 2, the first task finds 2 on waking and stops.
bool still_newest(BridgeState& bridge, const std::string& session_id, std::uint64_t generation) {
  std::lock_guard held(bridge.quiet_timers_mutex);
  const auto found = bridge.quiet_timers.find(session_id);
  return found != bridge.quiet_timers.end() && found->second == generation;
}

bool agent_runs(BridgeState& bridge, const std::string& agent) {
  const auto markers = capabilities::agent_markers(agent);
  // An agent without known program names counts as not running, so its rows are not turned quiet.
  if (markers.empty()) return false;
  std::vector<std::string> running;
  {
    std::lock_guard held(bridge.process_names_mutex);
    // Copied out so that the search runs without the mutex.
    running = bridge.process_names;
  }
  return std::any_of(markers.begin(), markers.end(), [&](const std::string& name) {
    return std::find(running.begin(), running.end(), name) != running.end();
  });
}

void make_quiet(live::LiveSession& row, const std::string& agent, std::uint64_t now_ms) {
  const std::uint64_t now = now_ms / 1000;
  // Both values are unsigned, so a row stamped later than now must give 0 instead of wrapping
  // round. A row updated at 100 and checked at 130 gives 30.
  const std::uint64_t silent = now > row.updated_at ? now - row.updated_at : 0;
  row.state = "quiet";
  row.detail = std::to_string(std::max<std::uint64_t>(silent, capabilities::quiet_after_sec));
  row.cue = live::SessionCue{"approval", agent, "", {"Open"}, false, row.id};
  row.handback = false;
  row.updated_at = now;
  row.updated_at_ms = now_ms;
}

}  // namespace

void arm_quiet_timer(BridgeState& bridge, const std::string& session_id, const std::string& agent,
                     const std::string& state) {
  std::uint64_t generation = 0;
  {
    std::lock_guard held(bridge.quiet_timers_mutex);
    // Counted up before the checks below, so an update that starts no timer still outdates the
    // earlier ones. A session seen for the first time starts at 0 and gets 1.
    generation = ++bridge.quiet_timers[session_id];
  }
  if (!capabilities::quiet_timer_applies(agent, state)) return;
  const auto strong = bridge.self.lock();
  if (!strong) return;
  // The timer keeps only a weak reference while it sleeps, so a bridge
  // that is dropped (in tests) does not wait for its timers.
  runtime::spawn(strong->executor,
                 quiet_timer_task(strong, session_id, agent, strong->timings.quiet_delay, generation));
}

runtime::Task<void> quiet_timer_task(std::weak_ptr<BridgeState> weak, std::string session_id,
                                     std::string agent, std::chrono::milliseconds delay,
                                     std::uint64_t generation) {
  {
    const auto executor = co_await boost::asio::this_coro::executor;
    boost::asio::steady_timer timer(executor, delay);
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
  // The strong reference is taken only after the sleep and then keeps the bridge alive to the end
  // of the task.
  const auto bridge = weak.lock();
  if (!bridge) co_return;
  if (!still_newest(*bridge, session_id, generation)) co_return;
  if (!agent_runs(*bridge, agent)) co_return;
  const std::uint64_t now_ms = live::now_ms();
  auto held = co_await bridge->sessions_lock.lock();
  live::LiveSession* row = bridge->sessions.find_to_change(session_id);
  // The row may have gone or changed state during the sleep, so it is judged afresh under the lock
  // that also covers the change.
  if (row == nullptr || !capabilities::quiet_timer_applies(agent, row->state)) co_return;
  make_quiet(*row, agent, now_ms);
  send_sessions_locked(*bridge);
}

}  // namespace tamboa::server
