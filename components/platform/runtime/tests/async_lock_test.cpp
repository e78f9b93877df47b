/*
 * Drives AsyncLock from coroutines on four worker threads and checks its arrival order, its limit
 * on holders, the moving of guards and what becomes of a waiter whose time runs out. Tests mostly
 * take the lock with try_lock() first, watch waiting() until a task is parked, then unlock and
 * follow the handover. Atomics and futures carry results back to the test thread, and the futures
 * get a bounded wait, so a lost wakeup shows as a failure.
 */
#include "platform/runtime/async_lock.hpp"

#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace tamboa {
namespace {

using runtime_test::kHangGuard;

class AsyncLockTest : public ::testing::Test {
 protected:
  AsyncLockTest() { rt.start(); }
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 4}};
};

// Hands the thread back to the runtime, so other tasks run in between.
runtime::Task<void> yield_once() {
  co_await boost::asio::post(co_await boost::asio::this_coro::executor,
                             boost::asio::use_awaitable_t<runtime::Executor>{});
}

// Has a mutex of its own, so the record stays whole even if the lock under test lets two tasks in
// at once.
struct Order {
  std::mutex mutex;
  std::vector<int> served;
  void add(int who) {
    std::lock_guard held(mutex);
    served.push_back(who);
  }
};

constexpr int kWaiters = 16;

// Each waiter holds the lock across waits and, while holding it, brings in
// a late arrival, which must queue behind everyone already waiting. The
// holder lets go only once the late arrival is parked (the queue is then
// back to kWaiters), so arrival order is known.
runtime::Task<void> take_turn(runtime::AsyncLock& lock, Order& order, int who,
                              std::atomic<int>& finished) {
  auto held = co_await lock.lock();
  order.add(who);
  // Only the first sixteen bring someone in; the late ones, numbered from 100, do not, so the
  // chain stops at 32 tasks. When waiter 0 holds the lock, 15 are parked, and task 100 makes it 16
  // again.
  if (who < 100) {
    runtime::spawn(co_await boost::asio::this_coro::executor,
                   take_turn(lock, order, who + 100, finished));
    while (lock.waiting() < std::size_t(kWaiters)) co_await yield_once();
  }
  co_await yield_once();
  ++finished;
}

TEST_F(AsyncLockTest, ServesWaitersInArrivalOrder) {
  runtime::AsyncLock lock;
  Order order;
  std::atomic<int> finished{0};
  // Held by the test itself, so nobody is served until all sixteen are parked in a known order.
  auto first = lock.try_lock();
  ASSERT_TRUE(first);
  for (int who = 0; who < kWaiters; ++who) {
    runtime::spawn(rt.executor(), take_turn(lock, order, who, finished));
    // Arrival order is the order in which they park.
    ASSERT_TRUE(runtime_test::eventually([&] { return lock.waiting() == std::size_t(who) + 1; }));
  }
  first.unlock();
  ASSERT_TRUE(runtime_test::eventually([&] { return finished == 2 * kWaiters; }));
  std::vector<int> expected;
  for (int who = 0; who < kWaiters; ++who) expected.push_back(who);
  // Task 100 came while 1 to 15 were still queued, so it is served after 15: the order is 0 to 15,
  // then 100 to 115.
  for (int who = 0; who < kWaiters; ++who) expected.push_back(who + 100);
  EXPECT_EQ(order.served, expected);
  EXPECT_TRUE(lock.try_lock());
}

struct Contention {
  int counter = 0;  // guarded by the lock alone
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
};

runtime::Task<void> add_many(runtime::AsyncLock& lock, Contention& shared, int times) {
  for (int i = 0; i < times; ++i) {
    auto held = co_await lock.lock();
    const int now = ++shared.inside;
    int most = shared.most_inside.load();
    // A failed exchange reloads `most`, so the loop ends once this count is stored or another task
    // has recorded one at least as high.
    while (now > most && !shared.most_inside.compare_exchange_weak(most, now)) {
    }
    const int before = shared.counter;
    // Suspends between the read and the write: a second holder would read the same `before`, and
    // one of the two increments would be lost.
    co_await yield_once();
    shared.counter = before + 1;
    --shared.inside;
  }
}

TEST_F(AsyncLockTest, OneHolderAtATimeUnderContention) {
  runtime::AsyncLock lock;
  Contention shared;
  std::vector<std::future<void>> tasks;
  for (int task = 0; task < 8; ++task) {
    tasks.push_back(boost::asio::co_spawn(rt.executor(), add_many(lock, shared, 200),
                                          boost::asio::use_future));
  }
  for (auto& task : tasks) {
    ASSERT_EQ(task.wait_for(kHangGuard), std::future_status::ready);
    task.get();
  }
  EXPECT_EQ(shared.counter, 8 * 200);
  EXPECT_EQ(shared.most_inside.load(), 1);
}

// True when the lock was won within the limit. The guard is a local of this coroutine, so by the
// time the caller has the result the lock has been let go again.
runtime::Task<bool> lock_within(runtime::AsyncLock& lock, std::chrono::milliseconds limit) {
  auto held = co_await runtime::with_timeout(lock.lock(), limit);
  co_return held.has_value() && held->owns_lock();
}

TEST_F(AsyncLockTest, TryLockNeverJumpsTheQueue) {
  runtime::AsyncLock lock;
  auto held = lock.try_lock();
  ASSERT_TRUE(held);
  EXPECT_FALSE(lock.try_lock());
  auto waiter = boost::asio::co_spawn(rt.executor(), lock_within(lock, kHangGuard),
                                      boost::asio::use_future);
  ASSERT_TRUE(runtime_test::eventually([&] { return lock.waiting() == 1; }));
  held.unlock();
  EXPECT_FALSE(held);
  ASSERT_EQ(waiter.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
  // Moving a guard moves the hold; the lock is free once the last one goes.
  auto again = lock.try_lock();
  ASSERT_TRUE(again);
  auto moved = std::move(again);
  EXPECT_FALSE(again);
  EXPECT_FALSE(lock.try_lock());
  moved = runtime::AsyncLock::Guard();
  EXPECT_TRUE(lock.try_lock());
}

// Holds its place until `together` holders were inside at once, or
// everyone has given up waiting for that.
runtime::Task<void> hold_with_others(runtime::AsyncLock& lock, std::atomic<int>& inside, std::atomic<int>& most,
                                     int together) {
  auto held = co_await lock.lock();
  const int now = ++inside;
  for (int seen = most.load(); seen < now && !most.compare_exchange_weak(seen, now);) {
  }
  // The deadline keeps a lock that admits too few from spinning here forever; `most` then falls
  // short and the test fails.
  const auto until = std::chrono::steady_clock::now() + kHangGuard;
  while (most.load() < together && std::chrono::steady_clock::now() < until) co_await yield_once();
  --inside;
}

TEST_F(AsyncLockTest, SoManyHoldersAtOnceAndNoMore) {
  runtime::AsyncLock lock(3);
  auto first = lock.try_lock();
  auto second = lock.try_lock();
  auto third = lock.try_lock();
  ASSERT_TRUE(first && second && third);
  EXPECT_FALSE(lock.try_lock());
  auto waiter = boost::asio::co_spawn(rt.executor(), lock_within(lock, kHangGuard), boost::asio::use_future);
  ASSERT_TRUE(runtime_test::eventually([&] { return lock.waiting() == 1; }));
  second.unlock();
  ASSERT_EQ(waiter.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
  EXPECT_TRUE(lock.try_lock()) << "the waiter's place is free again once it let go";
  first.unlock();
  third.unlock();

  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::future<void>> tasks;
  // `most` never goes down, so the first three holders wait for one another and the other six then
  // pass straight through.
  for (int task = 0; task < 9; ++task) {
    tasks.push_back(boost::asio::co_spawn(rt.executor(), hold_with_others(lock, inside, most, 3),
                                          boost::asio::use_future));
  }
  // Twice the guard, because a task may itself spend a whole kHangGuard waiting for company.
  for (auto& task : tasks) ASSERT_EQ(task.wait_for(2 * kHangGuard), std::future_status::ready);
  EXPECT_EQ(most.load(), 3);
  EXPECT_EQ(lock.waiting(), 0u);
}

TEST_F(AsyncLockTest, AWaiterThatGivesUpLeavesTheQueue) {
  runtime::AsyncLock lock;
  auto held = lock.try_lock();
  // The lock stays held for the whole 20 ms, so only the limit can end this wait.
  EXPECT_FALSE(runtime_test::run_task(rt.executor(), lock_within(lock, std::chrono::milliseconds(20))));
  EXPECT_EQ(lock.waiting(), 0u);
  // The next waiter is served, and the lock is free after it.
  auto next = boost::asio::co_spawn(rt.executor(), lock_within(lock, kHangGuard),
                                    boost::asio::use_future);
  ASSERT_TRUE(runtime_test::eventually([&] { return lock.waiting() == 1; }));
  held.unlock();
  ASSERT_EQ(next.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_TRUE(next.get());
  EXPECT_TRUE(lock.try_lock());
}

TEST_F(AsyncLockTest, GivingUpAsTheTurnComesNeverLosesTheLock) {
  // Whichever wins, the limit or the turn, the lock ends up free.
  runtime::AsyncLock lock;
  for (int round = 0; round < 200; ++round) {
    auto held = lock.try_lock();
    ASSERT_TRUE(held) << round;
    // Limits of 0, 1 and 2 ms in turn, with the unlock right after the launch, let the timeout
    // fall before, during or after the handover.
    auto waiter = boost::asio::co_spawn(
        rt.executor(),
        lock_within(lock, std::chrono::milliseconds(round % 3)),
        boost::asio::use_future);
    held.unlock();
    ASSERT_EQ(waiter.wait_for(kHangGuard), std::future_status::ready) << round;
    waiter.get();
    // The guard made here is dropped at once, so the next round finds the lock free.
    ASSERT_TRUE(runtime_test::eventually([&] { return bool(lock.try_lock()); })) << round;
  }
}

}  // namespace
}  // namespace tamboa
