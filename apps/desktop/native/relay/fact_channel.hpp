#pragma once
// The bounded road of relayed facts from the connection's thread to the
// forwarding side. Offering never waits: a full or closed channel drops
// the fact, so a stalled bridge can neither block the connection nor make
// its memory grow.
#include "desktop/native/relay/relay_fact.hpp"
#include "platform/runtime/task.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tamboa::runtime {
class Doorbell;
}

namespace tamboa::relay {

inline constexpr std::size_t FACT_CHANNEL_ROOM = 32;

class FactChannel {
 public:
  explicit FactChannel(std::size_t room = FACT_CHANNEL_ROOM) : room_(room) {}
  FactChannel(const FactChannel&) = delete;
  FactChannel& operator=(const FactChannel&) = delete;

  // False when the fact was dropped (full or closed).
  bool offer(RelayFact fact);

  // The sender's end: no more facts; those queued can still be taken.
  void close();

  // The oldest queued fact, without waiting.
  std::optional<RelayFact> try_take();

  // The oldest fact, waiting at most `limit`; none when the limit passed
  // or the channel is closed and empty.
  std::optional<RelayFact> take_for(std::chrono::milliseconds limit);

  // For the forwarding task: the oldest fact, parking the task (never its
  // thread) until one comes; none once the channel is closed and empty.
  // One receiving task at a time.
  runtime::Task<std::optional<RelayFact>> receive(runtime::Executor executor);

  bool closed() const;

 private:
  const std::size_t room_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<RelayFact> queue_;
  bool closed_ = false;
  std::shared_ptr<runtime::Doorbell> waiting_;  // the parked receiver's bell
};

}  // namespace tamboa::relay
