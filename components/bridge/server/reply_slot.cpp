#include "bridge/server/reply_slot.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tamboa::server {

namespace detail {
struct SlotState {
  std::mutex lock;
  std::optional<Resolution> value;
  bool closed = false;          // the sender is done: sent or dropped
  bool receiver_gone = false;
  bool taken = false;
  std::function<void()> wake;
  // A wake running outside the lock, and the thread running it: the
  // receiver does not let go while another thread may still be inside it.
  bool waking = false;
  std::thread::id waker;
  std::condition_variable woken;
};
}  // namespace detail

namespace {

// Runs the wake outside the lock, so it may touch the slot again.
void finish(detail::SlotState& state, std::unique_lock<std::mutex>& held) {
  auto wake = std::move(state.wake);
  state.wake = nullptr;
  if (!wake) return;
  state.waking = true;
  state.waker = std::this_thread::get_id();
  held.unlock();
  wake();
  wake = nullptr;
  held.lock();
  state.waking = false;
  state.woken.notify_all();
}

}  // namespace

ResolutionSender::ResolutionSender(std::shared_ptr<detail::SlotState> state)
    : state_(std::move(state)) {}

ResolutionSender& ResolutionSender::operator=(ResolutionSender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

ResolutionSender::~ResolutionSender() { close(); }

void ResolutionSender::close() {
  if (!state_) return;
  auto state = std::move(state_);
  std::unique_lock held(state->lock);
  if (state->closed) return;
  state->closed = true;
  finish(*state, held);
}

bool ResolutionSender::send(Resolution value) {
  if (!state_) return false;
  auto state = std::move(state_);
  std::unique_lock held(state->lock);
  if (state->closed) return false;
  state->closed = true;
  const bool delivered = !state->receiver_gone;
  if (delivered) state->value = std::move(value);
  finish(*state, held);
  return delivered;
}

ResolutionReceiver::ResolutionReceiver(std::shared_ptr<detail::SlotState> state)
    : state_(std::move(state)) {}

ResolutionReceiver& ResolutionReceiver::operator=(ResolutionReceiver&& other) noexcept {
  if (this != &other) {
    detach();
    state_ = std::move(other.state_);
  }
  return *this;
}

ResolutionReceiver::~ResolutionReceiver() { detach(); }

void ResolutionReceiver::detach() {
  if (!state_) return;
  // The slot may die with this reference, so it is dropped only after the
  // lock is released; the wake is destroyed outside the lock too.
  const auto state = std::move(state_);
  std::function<void()> wake;
  {
    std::unique_lock held(state->lock);
    state->receiver_gone = true;
    wake = std::move(state->wake);
    state->wake = nullptr;
    // What the wake touches usually dies with the receiver's owner.
    if (state->waking && state->waker != std::this_thread::get_id()) {
      state->woken.wait(held, [&] { return !state->waking; });
    }
  }
}

std::optional<Resolution> ResolutionReceiver::try_take() {
  if (!state_) return std::nullopt;
  std::lock_guard held(state_->lock);
  if (!state_->closed || state_->taken) return std::nullopt;
  state_->taken = true;
  if (state_->value) return std::move(*state_->value);
  return resolution::Cancelled{};
}

void ResolutionReceiver::on_ready(std::function<void()> wake) {
  if (!state_ || !wake) return;
  std::unique_lock held(state_->lock);
  if (state_->closed) {
    held.unlock();
    wake();
    return;
  }
  state_->wake = std::move(wake);
}

std::pair<ResolutionSender, ResolutionReceiver> reply_slot() {
  auto state = std::make_shared<detail::SlotState>();
  return {ResolutionSender(state), ResolutionReceiver(state)};
}

}  // namespace tamboa::server
