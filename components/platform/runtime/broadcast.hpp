#pragma once
// A channel that hands every value to every listener: the bridge's card
// lists and session lists reach the desktop's tasks through one each.
// Sending never waits. The channel keeps at most the newest 32 values, and
// only those some listener has yet to read: a value every listener took is
// let go at once (the last reader gets it moved), so lists read promptly
// hold no memory. A listener that falls further behind is told how many it
// missed and then goes on from the oldest value still kept, so a slow
// listener skips to the newest lists instead of holding up the sender.
//
//   Broadcast<std::vector<Card>> cards;
//   auto listener = cards.subscribe();      // sees what is sent from now on
//   cards.send(list);                       // any thread; no listener is fine
//   auto got = co_await listener.receive(); // a list, Lagged{n} or Closed
#include "platform/runtime/doorbell.hpp"
#include "platform/runtime/task.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace tamboa::runtime {

inline constexpr std::size_t kBroadcastCapacity = 32;

// Values dropped before the listener could read them.
struct Lagged {
  std::uint64_t missed = 0;
  bool operator==(const Lagged&) const = default;
};

// The channel is closed and the listener has read every kept value.
struct Closed {
  bool operator==(const Closed&) const = default;
};

template <class T>
using Received = std::variant<T, Lagged, Closed>;

namespace detail {

template <class T>
struct Kept {
  T value;
  std::size_t unread = 0;  // listeners that have yet to take it
};

template <class T>
struct BroadcastState {
  std::mutex mutex;
  std::deque<Kept<T>> kept;
  // Sequence number of kept.front(); a listener's place is such a number.
  std::uint64_t first = 0;
  std::size_t listeners = 0;
  bool closed = false;
  std::vector<std::shared_ptr<Doorbell>> parked;

  std::uint64_t next() const { return first + kept.size(); }

  // One listener is done with the value at `place`, read or skipped.
  void done_with(std::uint64_t place) {
    --kept[static_cast<std::size_t>(place - first)].unread;
    while (!kept.empty() && kept.front().unread == 0) {
      kept.pop_front();
      ++first;
    }
  }

  // Wakes every parked listener; the bells are rung outside the mutex.
  std::vector<std::shared_ptr<Doorbell>> take_parked() {
    std::vector<std::shared_ptr<Doorbell>> bells;
    bells.swap(parked);
    return bells;
  }
};

}  // namespace detail

template <class T>
class Broadcast;

template <class T>
class Listener {
 public:
  Listener(Listener&& other) noexcept
      : state_(std::move(other.state_)), place_(other.place_) {}
  Listener& operator=(Listener&& other) noexcept {
    if (this != &other) {
      leave();
      state_ = std::move(other.state_);
      place_ = other.place_;
    }
    return *this;
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() { leave(); }

  // The next value, Lagged, or Closed, without waiting; none when nothing
  // new was sent.
  std::optional<Received<T>> try_receive() {
    if (!state_) return Received<T>(Closed{});
    std::lock_guard held(state_->mutex);
    return take_locked();
  }

  // Waits for the next value. A task cancelled while it waits gets Asio's
  // operation_aborted and keeps its place: nothing is skipped.
  Task<Received<T>> receive() {
    if (!state_) co_return Received<T>(Closed{});
    const auto executor = co_await boost::asio::this_coro::executor;
    for (;;) {
      std::optional<Received<T>> got;
      Parking parking(state_);
      {
        std::lock_guard held(state_->mutex);
        got = take_locked();
        if (!got) parking.park(executor);
      }
      if (got) co_return std::move(*got);
      // Kept out of the condition: GCC 12 miscompiles a co_await there.
      const bool rung = co_await parking.bell().wait();
      if (!rung) throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
  }

 private:
  friend class Broadcast<T>;
  using State = detail::BroadcastState<T>;

  // A bell on the parked list for one wait; taken off again however the wait
  // ends, so no bell outlives the task that waits on it.
  class Parking {
   public:
    explicit Parking(const std::shared_ptr<State>& state) : state_(state) {}
    Parking(const Parking&) = delete;
    Parking& operator=(const Parking&) = delete;
    ~Parking() {
      if (!bell_) return;
      std::lock_guard held(state_->mutex);
      auto& parked = state_->parked;
      parked.erase(std::remove(parked.begin(), parked.end(), bell_), parked.end());
    }
    // Under the state's mutex.
    void park(const Executor& executor) {
      bell_ = std::make_shared<Doorbell>(executor);
      state_->parked.push_back(bell_);
    }
    Doorbell& bell() { return *bell_; }

   private:
    const std::shared_ptr<State>& state_;
    std::shared_ptr<Doorbell> bell_;
  };

  Listener(std::shared_ptr<State> state, std::uint64_t place)
      : state_(std::move(state)), place_(place) {}

  // Under the state's mutex.
  std::optional<Received<T>> take_locked() {
    if (place_ < state_->first) {
      const Lagged lag{state_->first - place_};
      place_ = state_->first;
      return Received<T>(lag);
    }
    if (place_ < state_->next()) {
      auto& kept = state_->kept[static_cast<std::size_t>(place_ - state_->first)];
      std::optional<Received<T>> got;
      if (kept.unread == 1) {
        got.emplace(std::in_place_index<0>, std::move(kept.value));
      } else {
        got.emplace(std::in_place_index<0>, kept.value);
      }
      state_->done_with(place_++);
      return got;
    }
    if (state_->closed) return Received<T>(Closed{});
    return std::nullopt;
  }

  void leave() {
    if (!state_) return;
    std::lock_guard held(state_->mutex);
    --state_->listeners;
    for (auto place = std::max(place_, state_->first); place < state_->next();) state_->done_with(place++);
  }

  std::shared_ptr<State> state_;
  std::uint64_t place_ = 0;
};

template <class T>
class Broadcast {
 public:
  Broadcast() : state_(std::make_shared<detail::BroadcastState<T>>()) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;
  ~Broadcast() { close(); }

  // A listener that receives every value sent from now on.
  Listener<T> subscribe() {
    std::lock_guard held(state_->mutex);
    ++state_->listeners;
    return Listener<T>(state_, state_->next());
  }

  // Never waits. Returns how many listeners there were; none is not an
  // error (the value is then dropped). After close() nothing is sent.
  std::size_t send(T value) { return put(std::move(value), false); }

  // As send, for values of which only the newest matters: when no
  // listener has read the newest kept value yet, this one takes its place
  // instead of queuing behind it, so a slow listener holds one such value,
  // not up to 32. A listener that has read it, or subscribed after it,
  // gets this one as the next value.
  std::size_t send_newest(T value) { return put(std::move(value), true); }

  // Listeners read what is kept, then Closed.
  void close() {
    std::vector<std::shared_ptr<Doorbell>> bells;
    {
      std::lock_guard held(state_->mutex);
      if (state_->closed) return;
      state_->closed = true;
      bells = state_->take_parked();
    }
    for (const auto& bell : bells) bell->ring();
  }

  std::size_t listener_count() const {
    std::lock_guard held(state_->mutex);
    return state_->listeners;
  }

 private:
  std::size_t put(T value, bool replace_unread) {
    std::vector<std::shared_ptr<Doorbell>> bells;
    std::size_t listeners = 0;
    {
      std::lock_guard held(state_->mutex);
      if (state_->closed || state_->listeners == 0) return 0;
      listeners = state_->listeners;
      if (replace_unread && !state_->kept.empty() && state_->kept.back().unread == listeners) {
        state_->kept.back().value = std::move(value);
        return listeners;
      }
      state_->kept.push_back({std::move(value), listeners});
      if (state_->kept.size() > kBroadcastCapacity) {
        state_->kept.pop_front();
        ++state_->first;
      }
      bells = state_->take_parked();
    }
    for (const auto& bell : bells) bell->ring();
    return listeners;
  }
  std::shared_ptr<detail::BroadcastState<T>> state_;
};

}  // namespace tamboa::runtime
