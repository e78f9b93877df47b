/*
 * Sends a changed list at once or leaves it to one delayed task, which waits out the gap, takes
 * the list's lock and sends what the list holds by then. `due` is set and cleared under that lock,
 * so changes made meanwhile start no second task.
 */
#include "bridge/server/spaced_send.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>

#include "bridge/server/bridge_state.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::server {
namespace {

using Clock = std::chrono::steady_clock;

void send_now(BridgeState& bridge, const SpacedList& list) {
  (bridge.*list.pace).sent_at = Clock::now();
  list.send(bridge);
}

// The list description is held by value because the task outlives the caller's frame, and the weak
// pointer lets the bridge go during the wait; then nothing is sent.
runtime::Task<void> send_at(std::weak_ptr<BridgeState> weak, SpacedList list, Clock::time_point at) {
  if (Clock::now() < at) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, at);
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
  const auto bridge = weak.lock();
  if (!bridge) co_return;
  auto held = co_await ((*bridge).*list.lock).lock();
  ((*bridge).*list.pace).due = false;
  send_now(*bridge, list);
}

}  // namespace

void send_spaced(BridgeState& bridge, const SpacedList& list) {
  SpacedSend& pace = bridge.*list.pace;
  // The send already due carries this change too.
  if (pace.due) return;
  const auto gap = std::max(list.gap, std::chrono::milliseconds(0));
  // With a gap of 200 ms and the last send at 1000 ms, a change at 1050 ms goes out at 1200 ms.
  const auto next = pace.sent_at + gap;
  const auto strong = bridge.self.lock();
  // Without a shared owner no task could hold on to the bridge, so the list goes out now, even
  // inside the gap.
  if (!strong || (!list.after_unlock && Clock::now() >= next)) {
    send_now(bridge, list);
    return;
  }
  pace.due = true;
  runtime::spawn(strong->executor, send_at(strong, list, next));
}

}  // namespace tamboa::server
