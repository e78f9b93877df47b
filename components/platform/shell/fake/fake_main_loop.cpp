/*
 * Runs jobs queued by other threads, one at a time, until an exit code is set; one mutex guards
 * both the queue and the code.
 */
#include "platform/shell/fake/fake_main_loop.hpp"

namespace tamboa::shell {

FakeMainLoop::FakeMainLoop() : main_(std::this_thread::get_id()) {}

int FakeMainLoop::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return exit_code_ || !jobs_.empty(); });
      // Quitting wins over jobs still queued.
      if (exit_code_) return *exit_code_;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Called without the lock, since a job may call quit(), which locks.
    job();
  }
}

void FakeMainLoop::quit(int exit_code) {
  std::lock_guard lock(mutex_);
  // The first exit code stays.
  if (!exit_code_) exit_code_ = exit_code;
  changed_.notify_all();
}

void FakeMainLoop::run_on_main(std::function<void()> job) {
  if (on_main_thread()) {
    job();
    return;
  }
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  changed_.notify_all();
}

bool FakeMainLoop::on_main_thread() const { return std::this_thread::get_id() == main_; }

std::size_t FakeMainLoop::run_pending() {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(mutex_);
    // Jobs queued while these run wait for the next call.
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) job();
  return jobs.size();
}

std::size_t FakeMainLoop::queued() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace tamboa::shell
