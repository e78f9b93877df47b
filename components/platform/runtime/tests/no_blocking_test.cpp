// Hundreds of tasks parked on each primitive at once, on two workers: if any
// wait held its thread, the workers would be gone after the first two and
// nothing else could run.
#include "platform/runtime/async_lock.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace tamboa {
namespace {

constexpr int kEach = 200;

struct Counts {
  std::atomic<int> parking{0};
  std::atomic<int> done{0};
};

runtime::Task<void> wait_for_lock(runtime::AsyncLock& lock, Counts& counts) {
  // Raised before the wait begins, so the count says the task has run this far, not that it is
  // parked yet.
  ++counts.parking;
  auto held = co_await lock.lock();
  ++counts.done;
}

runtime::Task<void> wait_for_list(runtime::Listener<int>& listener, Counts& counts) {
  ++counts.parking;
  const auto got = co_await listener.receive();
  // A lag or close notice is not counted, so `done` reaches its total only if each listener got
  // the value sent.
  if (got == runtime::Received<int>(1)) ++counts.done;
}

runtime::Task<void> wait_for_reply(runtime::ReplyReceiver<int>& receiver, Counts& counts) {
  ++counts.parking;
  const int got = co_await receiver.receive();
  if (got == 1) ++counts.done;
}

// Other work: a chain of timer waits, each needing a free worker.
runtime::Task<int> tick(int times) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (int i = 0; i < times; ++i) {
    // Even a wait of zero completes through the executor, never inside the call, so each turn
    // needs a free worker.
    timer.expires_after(std::chrono::milliseconds(0));
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
  co_return times;
}

TEST(NoBlocking, ParkedTasksLeaveTheWorkersFree) {
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
  rt.start();
  const auto ex = rt.executor();

  runtime::AsyncLock lock;
  auto held = lock.try_lock();
  runtime::Broadcast<int> lists;
  std::vector<runtime::Listener<int>> listeners;
  std::vector<runtime::ReplySender<int>> senders;
  std::vector<runtime::ReplyReceiver<int>> receivers;
  // Filled before any task starts, because the tasks keep references to the listeners and
  // receivers, and a push_back that grows a vector would move them.
  for (int i = 0; i < kEach; ++i) {
    listeners.push_back(lists.subscribe());
    auto [sender, receiver] = runtime::reply_slot<int>(ex, -1);
    senders.push_back(std::move(sender));
    receivers.push_back(std::move(receiver));
  }

  Counts counts;
  for (int i = 0; i < kEach; ++i) {
    runtime::spawn(ex, wait_for_lock(lock, counts));
    runtime::spawn(ex, wait_for_list(listeners[i], counts));
    runtime::spawn(ex, wait_for_reply(receivers[i], counts));
  }
  ASSERT_TRUE(runtime_test::eventually([&] { return counts.parking == 3 * kEach; }));
  // The lock shows its queue, so for these 200 the parking is certain, behind the test's own hold.
  ASSERT_TRUE(runtime_test::eventually([&] { return lock.waiting() == std::size_t(kEach); }));
  EXPECT_EQ(runtime_test::run_task(ex, tick(100)), 100);
  // Nothing has been released or sent yet, so all 600 must still be waiting after the hundred
  // timer waits.
  EXPECT_EQ(counts.done, 0);

  // One unlock is enough for 200 waiters: each passes the lock on when its guard goes at the end
  // of wait_for_lock. One send likewise reaches each listener, while replies go out one by one.
  held.unlock();
  lists.send(1);
  for (auto& sender : senders) EXPECT_TRUE(sender.send(1));
  ASSERT_TRUE(runtime_test::eventually([&] { return counts.done == 3 * kEach; }));
}

}  // namespace
}  // namespace tamboa
