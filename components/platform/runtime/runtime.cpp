/*
 * Builds the worker threads around one io_context, with a separate pool beside it, and takes them
 * down in steps: stop() ends both, join() waits for their threads, and drop_tasks() then destroys
 * what is still parked. The free functions launch detached tasks and put a time limit on tasks
 * without a value.
 */
#include "platform/runtime/runtime.hpp"

#include <algorithm>

namespace tamboa::runtime {

// Half the hardware threads, rounded down and held to 2..4: 0, which the standard library reports
// when it cannot tell, gives 2, 6 gives 3 and 16 gives 4.
unsigned default_worker_count(unsigned hardware_threads) {
  return std::clamp(hardware_threads / 2, 2u, 4u);
}

Runtime::Runtime(RuntimeOptions options)
    : workers_(options.workers ? options.workers
                               : default_worker_count(std::thread::hardware_concurrency())),
      context_(static_cast<int>(workers_)),
      work_(context_.get_executor()),
      pool_(std::max(1u, options.blocking_threads)) {}

Runtime::~Runtime() {
  stop();
  join();
}

void Runtime::start() {
  // join() leaves the vector filled, so a second call starts nothing, even after a stop.
  if (!threads_.empty()) return;
  threads_.reserve(workers_);
  for (unsigned i = 0; i < workers_; ++i) {
    threads_.emplace_back([this] { context_.run(); });
  }
}

void Runtime::stop() {
  work_.reset();
  context_.stop();
  pool_.stop();
}

void Runtime::join() {
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  pool_.join();
}

void Runtime::drop_tasks() { context_.shutdown(); }

Executor Runtime::executor() { return context_.get_executor(); }

Executor Runtime::blocking_executor() { return pool_.get_executor(); }

bool Runtime::in_worker() { return context_.get_executor().running_in_this_thread(); }

void spawn(const Executor& executor, Task<void> task,
           std::function<void(std::exception_ptr)> on_failure) {
  boost::asio::co_spawn(executor, std::move(task),
                        [on_failure = std::move(on_failure)](std::exception_ptr failure) {
                          if (failure && on_failure) on_failure(failure);
                        });
}

namespace {
// Gives the void task a value, since std::optional<void> cannot exist.
Task<bool> finish_void(Task<void> op) {
  co_await std::move(op);
  co_return true;
}
}  // namespace

Task<bool> with_timeout(Task<void> op, std::chrono::steady_clock::duration limit) {
  const auto done = co_await with_timeout(finish_void(std::move(op)), limit);
  co_return done.has_value();
}

}  // namespace tamboa::runtime
