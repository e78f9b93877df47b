#pragma once
// The main loop for tests: the thread that creates it is the main thread;
// run() works through the queued jobs until quit().
#include "platform/shell/main_loop.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace tamboa::shell {

class FakeMainLoop : public MainLoop {
 public:
  FakeMainLoop();

  int run() override;
  void quit(int exit_code) override;
  void run_on_main(std::function<void()> job) override;
  bool on_main_thread() const override;

  // Runs the jobs queued so far on the calling (main) thread; how many ran.
  std::size_t run_pending();
  std::size_t queued() const;

 private:
  std::thread::id main_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::optional<int> exit_code_;
};

}  // namespace tamboa::shell
