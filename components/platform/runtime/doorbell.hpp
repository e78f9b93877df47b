#pragma once
// A one-shot wake-up for one parked task: the task awaits it, any thread
// rings it, and the task resumes on its own executor, never on the ringer's
// thread. The lock and the broadcast park each wait on a fresh bell, so a
// wait given up by cancellation leaves nothing behind that a later ring
// could trip over.
#include "platform/runtime/task.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <tuple>

namespace tamboa::runtime {

class Doorbell {
 public:
  explicit Doorbell(const Executor& executor) : channel_(executor, 1) {}
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // Never waits. A ring before the wait is kept; a second ring does nothing.
  void ring() { channel_.try_send(boost::system::error_code{}); }

  // True once rung; false when the waiting task was cancelled first.
  Task<bool> wait() {
    const auto done = co_await channel_.async_receive(
        boost::asio::as_tuple(boost::asio::use_awaitable_t<Executor>{}));
    co_return !std::get<0>(done);
  }

 private:
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel_;
};

}  // namespace tamboa::runtime
