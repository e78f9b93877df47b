/*
 * Runs a job on a pthread with the asked stack size and joins it, so the caller blocks until the
 * job is done.
 */
#include "desktop/native/app/own_thread.hpp"

#include <pthread.h>

namespace tamboa::app {
namespace {

void* run_job(void* job) {
  (*static_cast<const std::function<void()>*>(job))();
  return nullptr;
}

}  // namespace

bool run_on_own_thread(std::size_t stack_size, const std::function<void()>& job) {
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  // The thread gets a pointer to the caller's job, not a copy; the join below keeps the job alive
  // until run_job returns.
  const bool started = ::pthread_attr_setstacksize(&attr, stack_size) == 0 &&
                       ::pthread_create(&thread, &attr, run_job, const_cast<std::function<void()>*>(&job)) == 0;
  ::pthread_attr_destroy(&attr);
  if (!started) return false;
  ::pthread_join(thread, nullptr);
  return true;
}

}  // namespace tamboa::app
