#include "desktop/native/relay/fact_channel.hpp"

namespace tamboa::relay {

bool FactChannel::offer(RelayFact fact) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || queue_.size() >= room_) return false;
    queue_.push_back(std::move(fact));
  }
  arrived_.notify_one();
  return true;
}

void FactChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  arrived_.notify_all();
}

std::optional<RelayFact> FactChannel::try_take() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  RelayFact fact = std::move(queue_.front());
  queue_.pop_front();
  return fact;
}

std::optional<RelayFact> FactChannel::take_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, limit, [&] { return !queue_.empty() || closed_; }) || queue_.empty()) {
    return std::nullopt;
  }
  RelayFact fact = std::move(queue_.front());
  queue_.pop_front();
  return fact;
}

bool FactChannel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace tamboa::relay
