#include "platform/runtime/doorbell.hpp"

#include "platform/runtime/runtime.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <tuple>

namespace tamboa::runtime {

// One message at most, so a ring never waits and a ring before the wait
// is kept.
struct Doorbell::Channel {
  explicit Channel(const Executor& executor) : channel(executor, 1) {}
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
};

Doorbell::Doorbell(const Executor& executor) : channel_(std::make_unique<Channel>(executor)) {}

Doorbell::~Doorbell() = default;

void Doorbell::ring() { channel_->channel.try_send(boost::system::error_code{}); }

Task<bool> Doorbell::wait() {
  const auto done = co_await channel_->channel.async_receive(
      boost::asio::as_tuple(boost::asio::use_awaitable_t<Executor>{}));
  co_return !std::get<0>(done);
}

Task<bool> Doorbell::wait_for(std::chrono::steady_clock::duration limit) {
  const auto rung = co_await with_timeout(wait(), limit);
  co_return rung.value_or(false);
}

}  // namespace tamboa::runtime
