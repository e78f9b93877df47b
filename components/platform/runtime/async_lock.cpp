#include "platform/runtime/async_lock.hpp"

#include "platform/runtime/doorbell.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

namespace tamboa::runtime {

struct AsyncLock::Waiter {
  explicit Waiter(const Executor& executor) : bell(executor) {}
  Doorbell bell;
  // Set under the lock's mutex when unlock() hands the lock to this waiter.
  bool granted = false;
};

// One caller's place in the queue. Whatever ends the wait (the turn, a
// cancellation, or the task's frame being destroyed with the runtime), the
// turn either becomes the caller's guard or is given back, so the lock is
// never left held by nobody.
class AsyncLock::Turn {
 public:
  Turn(AsyncLock& lock, const Executor& executor) : lock_(lock) {
    std::lock_guard held(lock_.mutex_);
    if (lock_.held_ < lock_.holders_) {
      ++lock_.held_;
      claimed_ = true;
      return;
    }
    waiter_ = std::make_shared<Waiter>(executor);
    lock_.queue_.push_back(waiter_);
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  ~Turn() {
    if (claimed_) return;
    bool pass_on = false;
    {
      std::lock_guard held(lock_.mutex_);
      if (waiter_->granted) {
        pass_on = true;
      } else {
        auto& queue = lock_.queue_;
        queue.erase(std::remove(queue.begin(), queue.end(), waiter_), queue.end());
      }
    }
    if (pass_on) lock_.unlock();
  }

  bool claimed() const { return claimed_; }
  Doorbell& bell() { return waiter_->bell; }

  // True when the lock is now the caller's.
  bool claim() {
    std::lock_guard held(lock_.mutex_);
    claimed_ = waiter_->granted;
    return claimed_;
  }

 private:
  AsyncLock& lock_;
  std::shared_ptr<Waiter> waiter_;
  bool claimed_ = false;
};

AsyncLock::Guard::Guard(Guard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }

AsyncLock::Guard& AsyncLock::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    unlock();
    lock_ = other.lock_;
    other.lock_ = nullptr;
  }
  return *this;
}

AsyncLock::Guard::~Guard() { unlock(); }

void AsyncLock::Guard::unlock() {
  if (!lock_) return;
  auto* lock = lock_;
  lock_ = nullptr;
  lock->unlock();
}

Task<AsyncLock::Guard> AsyncLock::lock() {
  const auto executor = co_await boost::asio::this_coro::executor;
  Turn turn(*this, executor);
  if (turn.claimed()) co_return Guard(this);
  co_await turn.bell().wait();
  // The bell's answer does not matter: the grant is what was decided under
  // the mutex, whichever of the turn and a cancellation came first.
  if (turn.claim()) co_return Guard(this);
  throw boost::system::system_error(boost::asio::error::operation_aborted);
}

AsyncLock::Guard AsyncLock::try_lock() {
  std::lock_guard held(mutex_);
  if (held_ >= holders_) return Guard();
  ++held_;
  return Guard(this);
}

std::size_t AsyncLock::waiting() const {
  std::lock_guard held(mutex_);
  return queue_.size();
}

void AsyncLock::unlock() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard held(mutex_);
    if (queue_.empty()) {
      --held_;
      return;
    }
    next = std::move(queue_.front());
    queue_.pop_front();
    next->granted = true;
  }
  // Rung outside the mutex: the waiter resumes on its own executor later,
  // never inside this call.
  next->bell.ring();
}

}  // namespace tamboa::runtime
