#pragma once
// A single-use slot through which one answer reaches one waiting task. The
// resolver keeps the sender (the bridge keeps it in the pending entry); the
// waiting route keeps the receiver. A sender dropped unused closes the slot,
// and the receiver reads the slot's "dropped" value instead (the bridge's
// Cancelled).
//
//   auto [sender, receiver] = reply_slot<Resolution>(executor, resolution::Cancelled{});
//   // resolver, any thread:            sender.send(resolution::Allow{});
//   // route:  auto answer = co_await receiver.receive_for(std::chrono::seconds(590));
//
// Built on a concurrent channel: a send from any thread wakes the waiting
// task on its own executor, and neither end ever waits for the other. The
// receiver owns the channel, so it must go before the runtime does; the
// sender may outlive both.
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/task.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <concepts>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace tamboa::runtime {

namespace detail {

template <class T>
struct ReplyState {
  using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code,
                                                                     std::optional<T>)>;
  explicit ReplyState(const Executor& executor) : channel(std::in_place, executor, 1) {}

  // Orders a send against the receiver's giving up: a send either reaches
  // the receiver or reports failure, never both and never neither.
  std::mutex mutex;
  // The receiver is gone or stopped waiting; the channel is then off limits
  // to the sender.
  bool receiver_done = false;
  // Lives as long as the receiver.
  std::optional<Channel> channel;
};

}  // namespace detail

template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  // A sender dropped unused closes the slot: the receiver reads its dropped value.
  ~ReplySender() { close(); }

  // Never waits. False when the slot was already used or its receiver no
  // longer waits (gone, timed out or cancelled).
  bool send(T value) {
    if (!state_) return false;
    const auto state = std::move(state_);
    std::lock_guard held(state->mutex);
    if (state->receiver_done) return false;
    return state->channel->try_send(boost::system::error_code{}, std::optional<T>(std::move(value)));
  }

 private:
  void close() {
    if (!state_) return;
    const auto state = std::move(state_);
    std::lock_guard held(state->mutex);
    if (!state->receiver_done) state->channel->close();
  }

  std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
class ReplyReceiver {
 public:
  ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> state, T when_dropped)
      : state_(std::move(state)), when_dropped_(std::move(when_dropped)) {}
  ReplyReceiver(ReplyReceiver&& other) noexcept
      : state_(std::move(other.state_)),
        when_dropped_(std::move(other.when_dropped_)),
        held_(std::exchange(other.held_, std::nullopt)),
        finished_(std::exchange(other.finished_, true)) {}
  ReplyReceiver& operator=(ReplyReceiver&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
      when_dropped_ = std::move(other.when_dropped_);
      held_ = std::exchange(other.held_, std::nullopt);
      finished_ = std::exchange(other.finished_, true);
    }
    return *this;
  }
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  // Never waits: a send under way either lands before or reports failure.
  ~ReplyReceiver() { detach(); }

  // None while the slot is open and empty; the value once sent; the dropped
  // value once the sender closed unused. An answer is handed out once.
  std::optional<T> try_take() {
    if (held_) {
      finished_ = true;
      return std::exchange(held_, std::nullopt);
    }
    if (finished_ || !state_) return std::nullopt;
    std::optional<T> got;
    state_->channel->try_receive(
        [&got](boost::system::error_code, std::optional<T> value) { got = std::move(value); });
    if (got) {
      finished_ = true;
      return got;
    }
    if (!state_->channel->is_open()) {
      finished_ = true;
      return when_dropped_;
    }
    return std::nullopt;
  }

  // Returns once try_take has an answer (or the answer was already taken).
  // A task cancelled while it waits stops the slot for good, so a later send
  // reports failure, and gets Asio's operation_aborted; a value that arrived
  // just before still counts and is kept for try_take.
  Task<void> ready() {
    if (held_ || finished_ || !state_) co_return;
    std::optional<std::tuple<boost::system::error_code, std::optional<T>>> done;
    try {
      done = co_await state_->channel->async_receive(
          boost::asio::as_tuple(boost::asio::use_awaitable_t<Executor>{}));
    } catch (const boost::system::system_error&) {
      // Cancelled before the wait began.
    }
    if (done) {
      auto& [error, value] = *done;
      if (!error && value) {
        held_ = std::move(value);
        co_return;
      }
      if (error == boost::asio::experimental::error::channel_closed) {
        held_ = when_dropped_;
        co_return;
      }
    }
    if (stop_waiting()) co_return;
    throw boost::system::system_error(boost::asio::error::operation_aborted);
  }

  // Waits for the answer and takes it. Once the answer was taken, or the
  // slot stopped, it reads the dropped value at once. Cancellation as for
  // ready().
  Task<T> receive() {
    bool cancelled = false;
    try {
      co_await ready();
    } catch (const boost::system::system_error&) {
      cancelled = true;
    }
    if (cancelled && !stop_waiting()) {
      throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
    if (auto answer = try_take()) co_return std::move(*answer);
    co_return when_dropped_;
  }

  // The answer, or none when `limit` passed first. The wait then ends for
  // good: a later send reports failure, so the resolver learns that the
  // route gave up. A value sent before that moment is never lost.
  Task<std::optional<T>> receive_for(std::chrono::steady_clock::duration limit) {
    std::optional<std::optional<T>> answer;
    try {
      answer = co_await with_timeout(receive(), limit);
    } catch (const boost::system::system_error&) {
      // The waiting task itself was cancelled.
    }
    if (answer && *answer) co_return std::move(*answer);
    // The limit may have struck before the wait began: stop here too.
    const bool late = stop_waiting();
    if (answer || late) co_return try_take();
    throw boost::system::system_error(boost::asio::error::operation_aborted);
  }

 private:
  // True when a value turned up after all; it is then held.
  bool stop_waiting() {
    if (held_) return true;
    if (!state_) return false;
    std::lock_guard held(state_->mutex);
    state_->receiver_done = true;
    finished_ = true;
    std::optional<T> got;
    state_->channel->try_receive(
        [&got](boost::system::error_code, std::optional<T> value) { got = std::move(value); });
    if (!got) return false;
    held_ = std::move(got);
    finished_ = false;
    return true;
  }

  void detach() {
    if (!state_) return;
    const auto state = std::move(state_);
    std::lock_guard held(state->mutex);
    state->receiver_done = true;
    state->channel.reset();
  }

  std::shared_ptr<detail::ReplyState<T>> state_;
  T when_dropped_;
  std::optional<T> held_;
  bool finished_ = false;
};

// Both ends of a fresh slot. `when_dropped` is what the receiver reads when
// the sender goes unused.
template <class T>
  requires std::copy_constructible<T>
std::pair<ReplySender<T>, ReplyReceiver<T>> reply_slot(const Executor& executor, T when_dropped) {
  auto state = std::make_shared<detail::ReplyState<T>>(executor);
  return {ReplySender<T>(state), ReplyReceiver<T>(state, std::move(when_dropped))};
}

}  // namespace tamboa::runtime
