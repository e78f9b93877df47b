#pragma once
// A one-shot wake-up for one parked task: the task awaits it, any thread
// rings it, and the task resumes on its own executor, never on the ringer's
// thread. The lock, the broadcast and the reply slot park their waiting
// tasks on bells. Underneath is a concurrent channel, kept out of this
// header so that the headers built on bells stay light.
#include "platform/runtime/task.hpp"

#include <chrono>
#include <memory>

namespace tamboa::runtime {

class Doorbell {
 public:
  explicit Doorbell(const Executor& executor);
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;
  ~Doorbell();

  // Never waits. A ring before the wait is kept; a second ring does nothing.
  void ring();

  // True once rung; false when the waiting task was cancelled first.
  Task<bool> wait();

  // The same, false when `limit` passed first; a task cancelled while it
  // waits gets Asio's operation_aborted. One task waits at a time; it may
  // wait again and again.
  Task<bool> wait_for(std::chrono::steady_clock::duration limit);

 private:
  struct Channel;
  std::shared_ptr<Channel> channel_;
};

}  // namespace tamboa::runtime
