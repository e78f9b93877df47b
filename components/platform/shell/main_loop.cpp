/*
 * Hands a job to the main thread and blocks the caller until it ends or the limit passes.
 */
#include "platform/shell/main_loop.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tamboa::shell {

bool run_on_main_waiting(MainLoop& loop, std::function<void()> job, std::chrono::milliseconds limit) {
  if (loop.on_main_thread()) {
    job();
    return true;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  // Shared with the job, so the mutex and flag outlive a caller that timed out before the job ran.
  auto done = std::make_shared<Done>();
  loop.run_on_main([done, job = std::move(job)] {
    job();
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->changed.notify_all();
  });
  std::unique_lock lock(done->mutex);
  return done->changed.wait_for(lock, limit, [&] { return done->done; });
}

}  // namespace tamboa::shell
