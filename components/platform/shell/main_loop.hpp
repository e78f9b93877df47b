#pragma once
// The main thread's event loop, as the rest of the program sees it. Every
// window, webview, tray and X11 call happens on that thread; other threads
// hand work over with run_on_main.
#include <chrono>
#include <functional>

namespace tamboa::shell {

class MainLoop {
 public:
  virtual ~MainLoop() = default;

  // Runs the loop on the calling thread (the main thread) until quit();
  // returns the exit code given to quit().
  virtual int run() = 0;

  // Asks the loop to end with this exit code; from any thread. The first
  // request's code counts.
  virtual void quit(int exit_code) = 0;

  // On the main thread the job runs at once; from any other thread it is
  // queued for the main thread and this returns without waiting.
  virtual void run_on_main(std::function<void()> job) = 0;

  virtual bool on_main_thread() const = 0;
};

// Runs the job on the main thread and waits for it at most `limit`. True
// when it ran to its end in time; false when the limit came first (it may
// still run later, so the job must own what it touches).
bool run_on_main_waiting(MainLoop& loop, std::function<void()> job, std::chrono::milliseconds limit);

}  // namespace tamboa::shell
