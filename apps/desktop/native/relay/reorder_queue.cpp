/*
 * Holds numbered facts back until the gap before them closes or has lasted too long. An arriving
 * message is read, placed in its session's queue by number, and that queue alone is drained at
 * once; the others move when the caller drains them all, for which the next due time is worked out
 * here. Time comes in as an argument, so nothing here reads a clock.
 */
#include "desktop/native/relay/reorder_queue.hpp"

#include <algorithm>
#include <limits>

namespace tamboa::relay {
namespace {

constexpr std::uint64_t last_seq = std::numeric_limits<std::uint64_t>::max();

// The next number after `seq`; the largest stays, so a flush of it never
// wraps round to accepting every old number again.
std::uint64_t after(std::uint64_t seq) { return seq == last_seq ? seq : seq + 1; }

// Gives Instant::max() for an empty queue, so both callers rule that out first: adding the hold to
// it would overflow.
Instant earliest_arrival(const ReorderQueue& queue) {
  Instant earliest = Instant::max();
  for (const auto& [seq, waiting] : queue.pending) earliest = std::min(earliest, waiting.arrived);
  return earliest;
}

void append(std::vector<RelayFact>& to, std::vector<RelayFact> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

std::vector<RelayFact> drain_ready(ReorderQueue& queue, Instant now) {
  std::vector<RelayFact> out;
  for (auto it = queue.pending.find(queue.expected); it != queue.pending.end();
       it = queue.pending.find(queue.expected)) {
    out.push_back(std::move(it->second.fact));
    queue.pending.erase(it);
    if (queue.expected == last_seq) break;
    ++queue.expected;
  }
  // With 3 expected, 5 arrived at 0 s and 6 at 1 s, both go at 2 s and 7 is expected next.
  if (!queue.pending.empty() && now - earliest_arrival(queue) >= REORDER_HOLD) {
    for (auto& [seq, waiting] : queue.pending) out.push_back(std::move(waiting.fact));
    queue.expected = after(queue.pending.rbegin()->first);
    queue.pending.clear();
  }
  return out;
}

std::vector<RelayFact> take_message(ReorderQueues& queues, std::string_view message, Instant arrived) {
  auto read = read_fact(message);
  if (!read) return {};
  // Without a number or a session key there is no order to keep, so the fact skips the queues.
  if (!read->seq || read->queue_key.empty()) return {std::move(read->fact)};
  const std::uint64_t seq = *read->seq;
  ReorderQueue& queue = queues[read->queue_key];
  if (!queue.started) {
    queue.started = true;
    // The first number seen sets the start, so joining at 40 does not wait for 1 to 39.
    queue.expected = seq;
  } else if (seq < queue.expected) {
    return drain_ready(queue, arrived);  // late: dropped
  }
  // A number already waiting keeps the copy that came first.
  queue.pending.try_emplace(seq, PendingFact{std::move(read->fact), arrived});
  return drain_ready(queue, arrived);
}

std::vector<RelayFact> drain_all(ReorderQueues& queues, Instant now) {
  std::vector<RelayFact> out;
  for (auto& [key, queue] : queues) append(out, drain_ready(queue, now));
  return out;
}

std::optional<Instant> next_flush_at(const ReorderQueues& queues) {
  std::optional<Instant> due;
  for (const auto& [key, queue] : queues) {
    if (queue.pending.empty()) continue;
    const Instant at = earliest_arrival(queue) + REORDER_HOLD;
    if (!due || at < *due) due = at;
  }
  return due;
}

}  // namespace tamboa::relay
