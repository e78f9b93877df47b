#pragma once
// Puts the facts of each remote session back into the order of their
// sequence numbers. A fact waits while an earlier one is missing, but at
// most 2 s from the first of the waiting facts' arrival; then everything
// waiting goes and the numbers skipped are given up. Plain logic over a
// monotonic clock value: the connection's thread alone touches it.
#include "desktop/native/relay/relay_fact.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::relay {

using Instant = std::chrono::steady_clock::time_point;

// How long the facts behind a gap wait for it.
inline constexpr std::chrono::seconds REORDER_HOLD{2};

struct PendingFact {
  RelayFact fact;
  Instant arrived;
};

// The order of one remote session within one connection.
struct ReorderQueue {
  std::uint64_t expected = 1;  // the number that may go next
  bool started = false;        // its first numbered fact has come
  std::map<std::uint64_t, PendingFact> pending;
};

// One queue per session key, in ascending key order; a connection starts
// with none and drops them all, with whatever still waits, when it ends.
using ReorderQueues = std::map<std::string, ReorderQueue, std::less<>>;

// The facts that may go now, in order, after one message arrived.
std::vector<RelayFact> take_message(ReorderQueues& queues, std::string_view message, Instant arrived);

// Every queue, in key order, drained as far as `now` allows.
std::vector<RelayFact> drain_all(ReorderQueues& queues, Instant now);

// The facts of one queue that may go at `now`, in order.
std::vector<RelayFact> drain_ready(ReorderQueue& queue, Instant now);

// When the earliest waiting fact falls due; none when nothing waits.
std::optional<Instant> next_flush_at(const ReorderQueues& queues);

}  // namespace tamboa::relay
