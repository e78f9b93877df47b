#include "platform/runtime/doorbell.hpp"

#include "platform/runtime/runtime.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <tuple>

namespace tamboa::runtime {

// One message at most, so a ring never waits and a ring before the wait
// is kept.
struct Doorbell::Channel {
  explicit Channel(const Executor& executor) : channel(executor, 1) {}
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
};

Doorbell::Doorbell(const Executor& executor) : channel_(std::make_shared<Channel>(executor)) {}

Doorbell::~Doorbell() = default;

void Doorbell::ring() { channel_->channel.try_send(boost::system::error_code{}); }

Task<bool> Doorbell::wait() {
  const auto done = co_await channel_->channel.async_receive(
      boost::asio::as_tuple(boost::asio::use_awaitable_t<Executor>{}));
  co_return !std::get<0>(done);
}

// The clock rings the same channel with its own code, so the task awaits
// one receive and nothing races: a waiting request keeps one small frame
// and a timer instead of a strand, two spawned tasks and a parallel group.
// The timer's handler keeps the channel alive, as it may run after the bell
// is gone; once cancelled it sends nothing.
Task<bool> Doorbell::wait_for(std::chrono::steady_clock::duration limit) {
  boost::asio::steady_timer clock(channel_->channel.get_executor(), limit);
  clock.async_wait([channel = channel_](boost::system::error_code error) {
    if (!error) channel->channel.try_send(boost::asio::error::timed_out);
  });
  const auto [code] = co_await channel_->channel.async_receive(
      boost::asio::as_tuple(boost::asio::use_awaitable_t<Executor>{}));
  clock.cancel();
  if (!code) co_return true;
  if (code == boost::asio::error::timed_out) co_return false;
  throw boost::system::system_error(boost::asio::error::operation_aborted);
}

}  // namespace tamboa::runtime
