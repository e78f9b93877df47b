/*
 * Passes facts through a bounded queue to a coroutine in receive, a thread blocked in take_for or
 * a caller polling try_take. An offer wakes both kinds of waiter: the condition variable for
 * threads, the bell for the coroutine. Closing refuses new facts but leaves the queued ones to be
 * taken.
 */
#include "desktop/native/relay/fact_channel.hpp"

#include "platform/runtime/doorbell.hpp"

#include <utility>

namespace tamboa::relay {

bool FactChannel::offer(RelayFact fact) {
  std::shared_ptr<runtime::Doorbell> bell;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || queue_.size() >= room_) return false;
    queue_.push_back(std::move(fact));
    // Taken out under the lock, so one offer or close rings a given bell, and rung after
    // unlocking. There is one slot, so a single receive may wait at a time.
    bell = std::exchange(waiting_, nullptr);
  }
  arrived_.notify_one();
  if (bell) bell->ring();
  return true;
}

void FactChannel::close() {
  std::shared_ptr<runtime::Doorbell> bell;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    bell = std::exchange(waiting_, nullptr);
  }
  arrived_.notify_all();
  if (bell) bell->ring();
}

runtime::Task<std::optional<RelayFact>> FactChannel::receive(runtime::Executor executor) {
  // Loops because another taker may empty the queue between the ring and this task's resumption.
  for (;;) {
    std::shared_ptr<runtime::Doorbell> bell;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) {
        RelayFact fact = std::move(queue_.front());
        queue_.pop_front();
        co_return fact;
      }
      if (closed_) co_return std::nullopt;
      // A ring between here and the wait is kept by the bell.
      bell = std::make_shared<runtime::Doorbell>(executor);
      waiting_ = bell;
    }
    if (!co_await bell->wait()) co_return std::nullopt;  // cancelled
  }
}

std::optional<RelayFact> FactChannel::try_take() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  RelayFact fact = std::move(queue_.front());
  queue_.pop_front();
  return fact;
}

std::optional<RelayFact> FactChannel::take_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // A false wait means time ran out; an empty queue after a true one means the channel was closed.
  // Both answer nullopt.
  if (!arrived_.wait_for(lock, limit, [&] { return !queue_.empty() || closed_; }) || queue_.empty()) {
    return std::nullopt;
  }
  RelayFact fact = std::move(queue_.front());
  queue_.pop_front();
  return fact;
}

bool FactChannel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace tamboa::relay
