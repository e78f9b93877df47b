#pragma once
// The task runtime. One io_context, run by a few worker threads, carries
// every coroutine task (the bridge server, the desktop's tasks); a separate
// pool takes the work that blocks (files, processes), so no task stalls a
// worker. Tasks wait with time limits through with_timeout.
//
//   runtime::Runtime rt;                 // 2-4 workers, by machine size
//   rt.start();
//   runtime::spawn(rt.executor(), serve());
//   // inside a task:
//   auto text = co_await runtime::run_blocking(rt.blocking_executor(), [&] { return read(); });
//   auto got = co_await runtime::with_timeout(reply.receive(), std::chrono::seconds(25));
//   rt.stop();
//   rt.join();
//
// Whatever a task keeps on the runtime's executor (reply slots, the objects
// its frame refers to) must go before the runtime does.
#include "platform/runtime/task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tamboa::runtime {

struct RuntimeOptions {
  // 0 picks by machine size (default_worker_count).
  unsigned workers = 0;
  unsigned blocking_threads = 4;
};

// Two workers, one more per two further hardware threads, at most four.
unsigned default_worker_count(unsigned hardware_threads);

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Stops and joins.
  ~Runtime();

  // Starts the workers; once. Work posted before it waits for it.
  void start();
  // Asks the workers and the pool to stop; never waits. Tasks still waiting
  // are abandoned and destroyed with the runtime.
  void stop();
  // Waits for the worker and pool threads after stop(); never call it from
  // one of them.
  void join();
  // After join(): destroys the tasks still waiting now rather than with the
  // runtime, so an owner can end them while what their frames refer to (a
  // lock they queue on, a record they read) still lives. Timers and sockets
  // may still be destroyed after it; the runtime runs nothing more.
  void drop_tasks();

  Executor executor();
  Executor blocking_executor();
  unsigned worker_count() const { return workers_; }
  // True on one of this runtime's worker threads.
  bool in_worker();

 private:
  // The context's own shutdown, which its destructor runs, made callable.
  struct Context : boost::asio::io_context {
    using io_context::io_context;
    using boost::asio::execution_context::shutdown;
  };

  unsigned workers_;
  Context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::thread_pool pool_;
  std::vector<std::thread> threads_;
};

// Starts a task that nobody awaits. A task that ends by an exception hands it
// to `on_failure` when given; tasks report their own errors as values, so
// this is a last resort, never a way to pass results.
void spawn(const Executor& executor, Task<void> task,
           std::function<void(std::exception_ptr)> on_failure = {});

namespace detail {

template <class F>
Task<std::optional<std::invoke_result_t<F&>>> call_for_value(F fn) {
  co_return std::optional<std::invoke_result_t<F&>>(fn());
}

template <class F>
Task<void> call_for_effect(F fn) {
  fn();
  co_return;
}

template <class T>
Task<std::optional<T>> wrap_value(Task<T> op) {
  auto value = co_await std::move(op);
  co_return std::optional<T>(std::move(value));
}

inline bool aborted(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const boost::system::system_error& error) {
    return error.code() == boost::asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

}  // namespace detail

// Runs `fn` on the blocking pool and hands its result to the awaiting task,
// which resumes on its own executor. `fn` reports failure in its result; an
// exception it throws is rethrown in the task.
template <class F>
Task<std::invoke_result_t<F&>> run_blocking(Executor pool, F fn) {
  using Result = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<Result>) {
    co_await boost::asio::co_spawn(pool, detail::call_for_effect(std::move(fn)),
                                   boost::asio::use_awaitable_t<Executor>{});
  } else {
    auto value = co_await boost::asio::co_spawn(pool, detail::call_for_value(std::move(fn)),
                                                boost::asio::use_awaitable_t<Executor>{});
    co_return std::move(*value);
  }
}

namespace detail {

// Runs on a strand: Asio 1.81's parallel group may signal an operation that
// has already finished, and whose frame is gone, when the operations
// complete on other threads while the group is still being launched. On one
// strand nothing completes before the launch is over.
template <class T>
Task<std::optional<T>> race_the_clock(Task<T> op, std::chrono::steady_clock::duration limit) {
  const auto strand = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(strand, limit);
  auto done = co_await boost::asio::experimental::make_parallel_group(
                  boost::asio::co_spawn(strand, wrap_value(std::move(op)), boost::asio::deferred),
                  timer.async_wait(boost::asio::deferred))
                  .async_wait(boost::asio::experimental::wait_for_one(),
                              boost::asio::use_awaitable_t<Executor>{});
  auto& [order, failure, value, timer_error] = done;
  if (!failure) co_return std::move(value);
  if (order[0] == 1 && !timer_error && aborted(failure)) co_return std::nullopt;
  std::rethrow_exception(failure);
}

}  // namespace detail

// Awaits `op` for at most `limit`: its value, or none when the limit passed
// first. The limit cancels `op` and waits for it to give in, so `op` must
// honour cancellation (every wait of Asio and of this library does). When
// `op` finished with a value anyway, the value wins: nothing is lost. `op`
// runs on a strand of the caller's executor; the caller resumes on its own.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> op, std::chrono::steady_clock::duration limit) {
  const auto executor = co_await boost::asio::this_coro::executor;
  auto result = co_await boost::asio::co_spawn(boost::asio::make_strand(executor),
                                               detail::race_the_clock(std::move(op), limit),
                                               boost::asio::use_awaitable_t<Executor>{});
  co_return result;
}

// The same for a task without a value: true when it finished in time.
Task<bool> with_timeout(Task<void> op, std::chrono::steady_clock::duration limit);

}  // namespace tamboa::runtime
