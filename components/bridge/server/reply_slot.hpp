#pragma once
// A single-use slot through which the resolver answers one waiting route.
// The sender lives in the pending entry; the receiver stays with the route.
#include "bridge/server/resolution.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tamboa::server {

namespace detail {
struct SlotState;
}

class ResolutionSender {
 public:
  explicit ResolutionSender(std::shared_ptr<detail::SlotState> state);
  ResolutionSender(ResolutionSender&&) noexcept = default;
  ResolutionSender& operator=(ResolutionSender&& other) noexcept;
  ResolutionSender(const ResolutionSender&) = delete;
  ResolutionSender& operator=(const ResolutionSender&) = delete;
  // A sender dropped unused closes the slot: the route reads Cancelled.
  ~ResolutionSender();

  // False when the slot was already used or its route no longer waits.
  bool send(Resolution value);

 private:
  void close();
  std::shared_ptr<detail::SlotState> state_;
};

class ResolutionReceiver {
 public:
  explicit ResolutionReceiver(std::shared_ptr<detail::SlotState> state);
  ResolutionReceiver(ResolutionReceiver&&) noexcept = default;
  ResolutionReceiver& operator=(ResolutionReceiver&& other) noexcept;
  ResolutionReceiver(const ResolutionReceiver&) = delete;
  ResolutionReceiver& operator=(const ResolutionReceiver&) = delete;
  ~ResolutionReceiver();

  // None while the slot is open and empty; the value once sent; Cancelled
  // once the sender closed unused. A value is handed out once.
  std::optional<Resolution> try_take();

  // `wake` runs once, on the thread that sends or closes, when try_take has
  // an answer; at once when it already has. It replaces an earlier wake.
  // Dropping the receiver waits for a wake under way on another thread, so
  // no wake runs after that; the wake must therefore be short and must not
  // wait for the thread that owns the receiver.
  void on_ready(std::function<void()> wake);

 private:
  void detach();
  std::shared_ptr<detail::SlotState> state_;
};

std::pair<ResolutionSender, ResolutionReceiver> reply_slot();

}  // namespace tamboa::server
