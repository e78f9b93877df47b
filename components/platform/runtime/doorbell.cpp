#include "platform/runtime/doorbell.hpp"

#include "platform/runtime/runtime.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <atomic>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace tamboa::runtime {
namespace {

// The channel's values past the first, which a bell never has: it only ever
// sends one error code, and equal values are counted, not stored. Asio's
// default queue (a deque) would take over half a kilobyte for every bell,
// one for each waiting request, even while empty.
template <class Element>
class SpareValues {
 public:
  bool empty() const { return values_.empty(); }
  Element& back() { return values_.back(); }
  Element& front() { return values_.front(); }
  void push_back(Element value) { values_.push_back(std::move(value)); }
  void pop_front() { values_.erase(values_.begin()); }
  void clear() { values_.clear(); }

 private:
  std::vector<Element> values_;
};

template <class... Signatures>
struct BellTraits : boost::asio::experimental::channel_traits<Signatures...> {
  template <class... Others>
  struct rebind {
    using other = BellTraits<Others...>;
  };
  template <class Element>
  struct container {
    using type = SpareValues<Element>;
  };
};

using BellChannel =
    boost::asio::experimental::basic_concurrent_channel<Executor, BellTraits<>, void(boost::system::error_code)>;

}  // namespace

// The flags say what happened; the channel's one message only wakes the
// task, which looks at the flags after every wake. So a message left
// behind by a clock or by a ring already taken is a harmless extra wake,
// never a lost ring or a false time-out.
struct Doorbell::Channel {
  explicit Channel(const Executor& executor) : channel(executor, 1) {}
  BellChannel channel;
  std::atomic<bool> rung{false};
  // Which timed wait's clock ran out; each wait has its own number.
  std::atomic<std::uint64_t> expired{0};
  std::uint64_t waits = 0;
};

Doorbell::Doorbell(const Executor& executor) : channel_(std::make_shared<Channel>(executor)) {}

Doorbell::~Doorbell() = default;

void Doorbell::ring() {
  channel_->rung.store(true);
  channel_->channel.try_send(boost::system::error_code{});
}

// Each wait receives in its own frame: a helper coroutine for the receive
// would be one more frame for every parked task to keep.
Task<bool> Doorbell::wait() {
  auto& bell = *channel_;
  while (!bell.rung.exchange(false)) {
    const auto [code] =
        co_await bell.channel.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable_t<Executor>{}));
    if (code) co_return false;
  }
  co_return true;
}

// The clock wakes the same channel, so the task awaits one receive and
// nothing races: a waiting request keeps one small frame and a timer
// instead of a strand, two spawned tasks and a parallel group. The timer's
// handler keeps the channel alive, as it may run after the bell is gone.
Task<bool> Doorbell::wait_for(std::chrono::steady_clock::duration limit) {
  auto& bell = *channel_;
  const auto number = ++bell.waits;
  boost::asio::steady_timer clock(bell.channel.get_executor(), limit);
  clock.async_wait([channel = channel_, number](boost::system::error_code error) {
    if (error) return;
    channel->expired.store(number);
    channel->channel.try_send(boost::system::error_code{});
  });
  for (;;) {
    if (bell.rung.exchange(false)) break;
    if (bell.expired.load() == number) co_return false;
    const auto [code] =
        co_await bell.channel.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable_t<Executor>{}));
    if (code) {
      clock.cancel();
      throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
  }
  clock.cancel();
  co_return true;
}

}  // namespace tamboa::runtime
