#include "bridge/server/session_sends.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>

#include "bridge/server/bridge_state.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::server {
namespace {

using Clock = std::chrono::steady_clock;

// Under the sessions lock.
void send_now(BridgeState& bridge) {
  bridge.sessions_sent_at = Clock::now();
  // A copy nobody would read is not made: with a thousand rows it is
  // larger than half a megabyte.
  if (bridge.session_channel.listener_count() == 0) return;
  bridge.session_channel.send(bridge.sessions);
}

runtime::Task<void> send_at(std::weak_ptr<BridgeState> weak, Clock::time_point at) {
  {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, at);
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
  const auto bridge = weak.lock();
  if (!bridge) co_return;
  auto held = co_await bridge->sessions_lock.lock();
  bridge->sessions_send_due = false;
  send_now(*bridge);
}

}  // namespace

void send_sessions_locked(BridgeState& bridge) {
  // The send already due carries this change too.
  if (bridge.sessions_send_due) return;
  const auto gap = bridge.timings.session_send_gap;
  const auto next = bridge.sessions_sent_at + gap;
  const auto strong = bridge.self.lock();
  if (gap.count() <= 0 || Clock::now() >= next || !strong) {
    send_now(bridge);
    return;
  }
  bridge.sessions_send_due = true;
  runtime::spawn(strong->executor, send_at(strong, next));
}

runtime::Task<void> send_sessions(BridgeState& bridge) {
  auto held = co_await bridge.sessions_lock.lock();
  send_sessions_locked(bridge);
}

}  // namespace tamboa::server
