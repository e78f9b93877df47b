#pragma once
// A value behind its own first-in-first-out asynchronous lock: a task that
// waits for one slot never holds up a task that works with another.
//
//   auto cards = co_await slot.lock();
//   *cards = std::move(list);          // unlocks when `cards` goes
#include "platform/runtime/async_lock.hpp"
#include "platform/runtime/task.hpp"

#include <utility>

namespace tamboa::runtime {

template <class T>
class Slot {
 public:
  // The value, while the slot's lock is held.
  class Held {
   public:
    Held(runtime::AsyncLock::Guard guard, T& value) : guard_(std::move(guard)), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    runtime::AsyncLock::Guard guard_;
    T* value_;
  };

  Slot() = default;
  explicit Slot(T initial) : value_(std::move(initial)) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // Waits its turn behind every earlier caller.
  runtime::Task<Held> lock() {
    auto guard = co_await lock_.lock();
    co_return Held(std::move(guard), value_);
  }

 private:
  runtime::AsyncLock lock_;
  T value_{};
};

}  // namespace tamboa::runtime
