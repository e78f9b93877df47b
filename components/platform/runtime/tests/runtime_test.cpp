/*
 * Checks the runtime's workers, its blocking pool, time limits, failure handlers and shutdown.
 * Small coroutines are run to their result with run_task, or spawned with a future that is waited
 * on for at most kHangGuard. Latches hold threads on purpose, so a test about parallel running
 * passes only if enough threads are free. The shutdown tests depend on order: stop, join, then
 * drop the tasks, and only then destroy what those tasks were waiting on.
 */
#include "platform/runtime/runtime.hpp"

#include "platform/runtime/async_lock.hpp"

#include "tests/support/run_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tamboa {
namespace {

using runtime_test::kHangGuard;

// The expected count is half the hardware threads, kept between 2 and 4: 5 gives 2 by integer
// division, 6 gives 3, and 16 stays at 4. Zero, which std::thread::hardware_concurrency returns
// when it cannot tell, gives 2.
TEST(RuntimeWorkers, TwoToFourByMachineSize) {
  struct Case {
    unsigned hardware;
    unsigned workers;
  };
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{4, 2}, Case{5, 2}, Case{6, 3},
                       Case{8, 4}, Case{16, 4}, Case{128, 4}}) {
    EXPECT_EQ(runtime::default_worker_count(c.hardware), c.workers) << c.hardware;
  }
  // Not started: the worker count is already settled by construction.
  runtime::Runtime picked;
  EXPECT_GE(picked.worker_count(), 2u);
  EXPECT_LE(picked.worker_count(), 4u);
}

TEST(RuntimeWorkers, EveryWorkerRunsTasksAtOnce) {
  // Each probe holds its worker until all have started: this passes only
  // when that many workers run side by side.
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 3}};
  EXPECT_EQ(rt.worker_count(), 3u);
  rt.start();
  std::latch all_in(3);
  std::vector<std::future<bool>> probes;
  for (int i = 0; i < 3; ++i) {
    // The lambda takes its references as parameters because the closure is a temporary that dies
    // before the coroutine ends; captures would dangle, while parameters are kept in the coroutine
    // frame.
    probes.push_back(boost::asio::co_spawn(
        rt.executor(),
        [](std::latch& all, runtime::Runtime& owner) -> runtime::Task<bool> {
          // Blocks the thread itself, so a probe cannot give its worker to the next one while it
          // waits.
          all.arrive_and_wait();
          co_return owner.in_worker();
        }(all_in, rt),
        boost::asio::use_future));
  }
  for (auto& probe : probes) {
    ASSERT_EQ(probe.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_TRUE(probe.get());
  }
  EXPECT_FALSE(rt.in_worker());
}

// The flags start at the wrong answers, so a hop that never records anything fails the test.
struct Hops {
  bool job_on_worker = true;
  bool back_on_worker = false;
  int value = 0;
};

runtime::Task<Hops> hop_to_the_pool(runtime::Runtime& rt) {
  Hops hops;
  // The job may capture by reference, since hops lives in the coroutine frame, which stays
  // suspended until the job is done.
  hops.value = co_await runtime::run_blocking(rt.blocking_executor(), [&] {
    hops.job_on_worker = rt.in_worker();
    return 42;
  });
  hops.back_on_worker = rt.in_worker();
  co_return hops;
}

TEST(RuntimeBlocking, RunsOnThePoolAndResumesOnAWorker) {
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
  rt.start();
  const auto hops = runtime_test::run_task(rt.executor(), hop_to_the_pool(rt));
  EXPECT_EQ(hops.value, 42);
  EXPECT_FALSE(hops.job_on_worker);
  EXPECT_TRUE(hops.back_on_worker);
}

runtime::Task<void> wait_on_pool(runtime::Executor pool, std::latch& released) {
  co_await runtime::run_blocking(pool, [&released] { released.wait(); });
}

runtime::Task<void> release_from_a_worker(std::latch& released, int count) {
  // One call takes the latch from 4 to 0 and frees the four jobs together. The count must not
  // exceed what the latch still holds.
  released.count_down(count);
  co_return;
}

TEST(RuntimeBlocking, BlockingJobsLeaveTheWorkersFree) {
  // Four jobs block on the pool until a task on the two workers releases
  // them: that task can run only if no job holds a worker.
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2, .blocking_threads = 4}};
  rt.start();
  std::latch released(4);
  std::vector<std::future<void>> jobs;
  for (int i = 0; i < 4; ++i) {
    jobs.push_back(boost::asio::co_spawn(rt.executor(), wait_on_pool(rt.blocking_executor(), released),
                                         boost::asio::use_future));
  }
  runtime_test::run_task(rt.executor(), release_from_a_worker(released, 4));
  for (auto& job : jobs) {
    ASSERT_EQ(job.wait_for(kHangGuard), std::future_status::ready);
    job.get();
  }
}

runtime::Task<std::string> failing_job(runtime::Executor pool) {
  // The return type is spelled out because a body that only throws would be deduced as void.
  co_return co_await runtime::run_blocking(pool, []() -> std::string {
    throw std::runtime_error("job failed");
  });
}

TEST(RuntimeBlocking, AJobsExceptionReachesTheTask) {
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
  rt.start();
  EXPECT_THROW(runtime_test::run_task(rt.executor(), failing_job(rt.blocking_executor())),
               std::runtime_error);
}

runtime::Task<int> after(std::chrono::milliseconds delay, int value) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
  // The token names runtime::Executor because an Asio coroutine can await only awaitables of its
  // own executor type.
  co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  co_return value;
}

runtime::Task<void> forever() {
  // An hour is far beyond what the tests wait, so this task ends by being cancelled or dropped.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
  co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
}

runtime::Task<std::optional<int>> value_within(std::chrono::milliseconds delay,
                                               std::chrono::milliseconds limit) {
  co_return co_await runtime::with_timeout(after(delay, 7), limit);
}

runtime::Task<bool> forever_within(std::chrono::milliseconds limit) {
  // A task without a value yields a bool: true when it finished, false when the limit came first.
  co_return co_await runtime::with_timeout(forever(), limit);
}

runtime::Task<bool> done_within(std::chrono::milliseconds limit) {
  co_return co_await runtime::with_timeout(
      []() -> runtime::Task<void> { co_return; }(), limit);
}

TEST(RuntimeTimeLimit, GivesTheValueOrNoneAtTheLimit) {
  using std::chrono::milliseconds;
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
  rt.start();
  const auto ex = rt.executor();
  EXPECT_EQ(runtime_test::run_task(ex, value_within(milliseconds(0), kHangGuard)), 7);
  EXPECT_EQ(runtime_test::run_task(ex, value_within(milliseconds(1), kHangGuard)), 7);
  // The one-hour delay loses to the 10 ms limit, so the result is none and the test does not wait
  // for the timer.
  EXPECT_EQ(runtime_test::run_task(ex, value_within(milliseconds(3600000), milliseconds(10))),
            std::nullopt);
  EXPECT_FALSE(runtime_test::run_task(ex, forever_within(milliseconds(10))));
  EXPECT_TRUE(runtime_test::run_task(ex, done_within(kHangGuard)));
}

runtime::Task<void> throws_out() {
  throw std::runtime_error("task failed");
  // Not reached, but it makes this function a coroutine. Without it the exception would leave the
  // call itself, before spawn had a task to run.
  co_return;
}

TEST(RuntimeSpawn, AFailedTaskReachesItsHandler) {
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
  rt.start();
  std::promise<std::string> seen;
  runtime::spawn(rt.executor(), throws_out(), [&seen](std::exception_ptr failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::runtime_error& error) {
      seen.set_value(error.what());
    }
  });
  auto what = seen.get_future();
  ASSERT_EQ(what.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(what.get(), "task failed");
  // Without a handler the failure ends the task quietly.
  runtime::spawn(rt.executor(), throws_out());
  // A later task that still returns its value shows that the unhandled failure did not take the
  // runtime down.
  EXPECT_EQ(runtime_test::run_task(rt.executor(), after(std::chrono::milliseconds(0), 1)), 1);
}

TEST(RuntimeStop, StopsWithTasksStillWaiting) {
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
  rt.start();
  runtime::spawn(rt.executor(), forever());
  // Stopping happens on another thread so that this one can put a limit on the wait.
  auto stopped = std::async(std::launch::async, [&rt] {
    rt.stop();
    rt.join();
  });
  EXPECT_EQ(stopped.wait_for(kHangGuard), std::future_status::ready);
}

TEST(RuntimeStop, DroppedTasksLeaveWhatTheyWaitOnWhileItStillLives) {
  std::optional<runtime::Runtime> rt(std::in_place, runtime::RuntimeOptions{.workers = 2});
  rt->start();
  auto lock = std::make_unique<runtime::AsyncLock>();
  // The test holds the lock itself, so the spawned task has to queue up behind it.
  auto held = runtime_test::run_task(rt->executor(), lock->lock());
  runtime::spawn(rt->executor(), [](runtime::AsyncLock& l) -> runtime::Task<void> {
    auto mine = co_await l.lock();
  }(*lock));
  ASSERT_TRUE(runtime_test::eventually([&] { return lock->waiting() == 1; }));
  // Objects on the executor that outlive the tasks, as a record's would.
  std::optional<boost::asio::steady_timer> timer(std::in_place, rt->executor(), std::chrono::hours(1));
  timer->async_wait([](boost::system::error_code) {});
  auto socket = std::make_unique<boost::asio::ip::tcp::socket>(rt->executor());
  socket->open(boost::asio::ip::tcp::v4());
  rt->stop();
  rt->join();
  // Destroys the suspended coroutine, whose wait then takes itself off the lock's queue. The lock
  // must therefore still exist here, and waiting() falls from 1 to 0.
  rt->drop_tasks();
  EXPECT_EQ(lock->waiting(), 0u);
  held.unlock();
  EXPECT_TRUE(lock->try_lock());
  // The socket and timer are bound to the runtime's executor, so they go before the runtime does.
  lock.reset();
  socket.reset();
  timer.reset();
  rt.reset();
}

}  // namespace
}  // namespace tamboa
