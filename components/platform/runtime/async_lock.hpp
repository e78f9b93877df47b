#pragma once
// A first-in-first-out lock for tasks. `co_await lock.lock()` parks the task,
// never its thread, until every earlier caller has had its turn, and hands
// back a guard that unlocks when it goes. Each list of BridgeState and each
// slot of AppState sits behind one; they may be held across waits.
//
//   auto held = co_await sessions_lock.lock();
//   ... read or change the list, await if need be ...
//   // unlocks here, handing the lock straight to the next waiter
//
// Unlocking hands the lock over to the oldest waiter directly, so a newcomer
// never overtakes a task that is already waiting.
#include "platform/runtime/task.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace tamboa::runtime {

class AsyncLock {
 public:
  // Holds the lock while it lives; empty when moved from or refused.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

    bool owns_lock() const { return lock_ != nullptr; }
    explicit operator bool() const { return owns_lock(); }
    // Lets go before the guard ends.
    void unlock();

   private:
    friend class AsyncLock;
    explicit Guard(AsyncLock* lock) : lock_(lock) {}
    AsyncLock* lock_ = nullptr;
  };

  AsyncLock() = default;
  // At most `holders` tasks hold it at once (at least one): a bound on how
  // many do a piece of work together rather than a lock.
  explicit AsyncLock(std::size_t holders) : holders_(std::max<std::size_t>(1, holders)) {}
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;

  // Waits its turn. A task cancelled while it waits leaves the queue and
  // gets Asio's operation_aborted, as from any wait; when its turn had come
  // just before, it gets the guard instead.
  Task<Guard> lock();

  // The lock at once when it is free; else an empty guard. Free means that
  // nobody waits either, so this never jumps the queue.
  Guard try_lock();

  // How many tasks wait for their turn.
  std::size_t waiting() const;

 private:
  struct Waiter;
  class Turn;
  void unlock();

  mutable std::mutex mutex_;
  std::size_t holders_ = 1;
  std::size_t held_ = 0;
  std::deque<std::shared_ptr<Waiter>> queue_;
};

}  // namespace tamboa::runtime
