#pragma once
// A single-use slot through which one answer reaches one waiting task. The
// resolver keeps the sender (the bridge keeps it in the pending entry); the
// waiting route keeps the receiver. A sender dropped unused closes the slot,
// and the receiver reads the slot's "dropped" value instead (the bridge's
// Cancelled).
//
//   auto [sender, receiver] = reply_slot<Resolution>(executor, resolution::Cancelled{});
//   // resolver, any thread:  sender.send(resolution::Allow{});
//   // route:                 auto answer = co_await receiver.receive_for(limit);
//
// The answer is handed over under a short lock and the waiting task is woken
// through a concurrent channel (a Doorbell), so a send from any thread
// resumes the task on its own executor and neither end ever waits for the
// other: dropping the receiver never blocks. The receiver owns the channel,
// so it must go before the runtime does; the sender may outlive both.
#include "platform/runtime/doorbell.hpp"
#include "platform/runtime/task.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <concepts>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tamboa::runtime {

namespace detail {

template <class T>
struct ReplyState {
  std::mutex mutex;
  std::optional<T> value;
  bool closed = false;         // the sender is done: sent or dropped
  bool receiver_done = false;  // the receiver is gone or stopped waiting
  bool taken = false;          // the answer was handed out, or never will be
  // Rung once the sender is done; lives as long as the receiver. Kept in
  // the state, not in a block of its own: one allocation fewer a wait.
  std::optional<Doorbell> bell;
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
    if (state->closed) return false;
    state->closed = true;
    if (state->receiver_done) return false;
    state->value = std::move(value);
    state->bell->ring();
    return true;
  }

 private:
  void close() {
    if (!state_) return;
    const auto state = std::move(state_);
    std::lock_guard held(state->mutex);
    if (state->closed) return;
    state->closed = true;
    if (!state->receiver_done) state->bell->ring();
  }

  std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
class ReplyReceiver {
 public:
  ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> state, T when_dropped)
      : state_(std::move(state)), when_dropped_(std::move(when_dropped)) {}
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
      when_dropped_ = std::move(other.when_dropped_);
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
    if (!state_) return std::nullopt;
    std::lock_guard held(state_->mutex);
    if (!state_->closed || state_->taken) return std::nullopt;
    state_->taken = true;
    if (state_->value) return std::exchange(state_->value, std::nullopt);
    return when_dropped_;
  }

  // Returns once try_take has an answer, or once it never will (taken, or
  // the slot stopped). A task cancelled while it waits stops the slot for
  // good, so a later send reports failure, and gets Asio's
  // operation_aborted; an answer that arrived just before still counts.
  Task<void> ready() {
    if (settled()) co_return;
    bool rung = false;
    try {
      rung = co_await state_->bell->wait();
    } catch (const boost::system::system_error&) {
      // Cancelled before the wait began.
    }
    if (rung || give_up()) co_return;
    throw boost::system::system_error(boost::asio::error::operation_aborted);
  }

  // Waits for the answer and takes it. Once the answer was taken, or the
  // slot stopped, it reads the dropped value at once. Cancellation as for
  // ready().
  Task<T> receive() {
    co_await ready();
    co_return take_or_dropped();
  }

  // The answer, or none when `limit` passed first. The wait then ends for
  // good: a later send reports failure, so the resolver learns that the
  // route gave up. An answer sent before that moment is never lost.
  Task<std::optional<T>> receive_for(std::chrono::steady_clock::duration limit) {
    if (!settled()) {
      bool rung = false;
      bool cancelled = false;
      try {
        rung = co_await state_->bell->wait_for(limit);
      } catch (const boost::system::system_error&) {
        cancelled = true;
      }
      if (!rung && !give_up()) {
        if (cancelled) throw boost::system::system_error(boost::asio::error::operation_aborted);
        co_return std::nullopt;
      }
    }
    co_return take_or_dropped();
  }

 private:
  // Nothing left to wait for: answered, taken, stopped or moved from.
  bool settled() {
    if (!state_) return true;
    std::lock_guard held(state_->mutex);
    return state_->closed || state_->taken || state_->receiver_done;
  }

  // Stops waiting for good unless the answer is already there (true).
  bool give_up() {
    if (!state_) return false;
    std::lock_guard held(state_->mutex);
    if (state_->closed) return true;
    state_->receiver_done = true;
    state_->taken = true;
    return false;
  }

  T take_or_dropped() {
    if (auto answer = try_take()) return std::move(*answer);
    return when_dropped_;
  }

  void detach() {
    if (!state_) return;
    const auto state = std::move(state_);
    std::lock_guard held(state->mutex);
    state->receiver_done = true;
    state->bell.reset();
  }

  std::shared_ptr<detail::ReplyState<T>> state_;
  T when_dropped_;
};

// Both ends of a fresh slot whose waiting task runs on `executor`'s
// context. `when_dropped` is what the receiver reads when the sender goes
// unused.
template <class T>
  requires std::copy_constructible<T>
std::pair<ReplySender<T>, ReplyReceiver<T>> reply_slot(const Executor& executor, T when_dropped) {
  auto state = std::make_shared<detail::ReplyState<T>>();
  state->bell.emplace(executor);
  return {ReplySender<T>(state), ReplyReceiver<T>(state, std::move(when_dropped))};
}

}  // namespace tamboa::runtime
