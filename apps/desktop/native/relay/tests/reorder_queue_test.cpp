/*
 * Feeds relay messages with hand-set arrival times into the reorder queues and checks which facts
 * come out, and when. take_message returns the facts a message releases, drain_all those whose
 * wait has run out at the given time, and next_flush_at the time of the next such flush. Every
 * test starts from an empty ReorderQueues and its calls build on each other, so their order
 * matters. Some checks read a queue's expected and pending directly, where the returned facts
 * alone would not show the state.
 */
#include "desktop/native/relay/reorder_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamboa::relay {
namespace {

using std::chrono::milliseconds;

// Times are offsets from this fixed instant, so no test sleeps or reads a clock.
const Instant T0 = Instant{} + std::chrono::hours(1);

Instant at_ms(long ms) { return T0 + milliseconds(ms); }

// With no event given, the name comes from the number: seq 5 yields "e5". The sid and event are
// pasted in unescaped, so they must not hold quotes or backslashes.
std::string message(const std::string& sid, std::uint64_t seq, const std::string& event = "") {
  return R"({"agent":"claude","event":")" + (event.empty() ? "e" + std::to_string(seq) : event) +
         R"(","sid":")" + sid + R"(","seq":)" + std::to_string(seq) + "}";
}

// The events of the facts given, in order: e5, e7, ...
std::vector<std::string> events(const std::vector<RelayFact>& facts) {
  std::vector<std::string> out;
  for (const auto& f : facts) out.push_back(f.event);
  return out;
}

using Events = std::vector<std::string>;

TEST(RelayReorder, OneSessionsFactsLeaveInSequenceOrder) {
  ReorderQueues q;
  EXPECT_EQ(events(take_message(q, message("s", 5), at_ms(0))), Events{"e5"});  // first of the queue
  EXPECT_EQ(events(take_message(q, message("s", 7), at_ms(10))), Events{});
  // The 6 fills the gap, so the 7 that was waiting leaves in the same call, behind it.
  EXPECT_EQ(events(take_message(q, message("s", 6), at_ms(20))), (Events{"e6", "e7"}));
  EXPECT_EQ(events(take_message(q, message("s", 5), at_ms(30))), Events{});  // late
  EXPECT_EQ(events(take_message(q, message("s", 8), at_ms(40))), Events{"e8"});
  EXPECT_EQ(q.at("s").expected, 9u);
}

TEST(RelayReorder, TheFirstSeqOfAQueueSetsExpected) {
  ReorderQueues q;
  EXPECT_EQ(events(take_message(q, message("s", 100), at_ms(0))), Events{"e100"});
  EXPECT_EQ(q.at("s").expected, 101u);
  // Expected is already 101, so a lower number counts as late and is dropped, even though 1 was
  // never seen.
  EXPECT_EQ(events(take_message(q, message("s", 1), at_ms(1))), Events{});
}

TEST(RelayReorder, AGapIsGivenUpTwoSecondsAfterTheFirstWaitingFactArrived) {
  ReorderQueues q;
  take_message(q, message("s", 5), at_ms(0));
  take_message(q, message("s", 7), at_ms(100));
  ASSERT_TRUE(next_flush_at(q));
  // The wait runs from the arrival of the 7 at 100 ms, not from the 5: 100 + 2000 = 2100.
  EXPECT_EQ(*next_flush_at(q), at_ms(2100));
  // One millisecond early releases nothing; the limit itself, 2100, already counts as due.
  EXPECT_EQ(events(drain_all(q, at_ms(2099))), Events{});
  EXPECT_EQ(events(drain_all(q, at_ms(2100))), Events{"e7"});
  EXPECT_FALSE(next_flush_at(q));
  EXPECT_EQ(events(take_message(q, message("s", 6), at_ms(2200))), Events{});  // given up
  EXPECT_EQ(events(take_message(q, message("s", 8), at_ms(2300))), Events{"e8"});
}

TEST(RelayReorder, TheFlushTakesEveryWaitingFactAndExpectsMaxPlusOne) {
  ReorderQueues q;
  take_message(q, message("s", 5), at_ms(0));
  take_message(q, message("s", 7), at_ms(0));
  // The 9 has waited only 500 ms at the flush, but leaves with the 7, whose two seconds are up.
  take_message(q, message("s", 9), at_ms(1500));
  EXPECT_EQ(events(drain_all(q, at_ms(2000))), (Events{"e7", "e9"}));
  EXPECT_EQ(q.at("s").expected, 10u);
}

TEST(RelayReorder, ADuplicateWhileWaitingKeepsTheFirstCopy) {
  ReorderQueues q;
  take_message(q, message("s", 1), at_ms(0));
  take_message(q, message("s", 3, "first"), at_ms(1));
  take_message(q, message("s", 3, "second"), at_ms(2));
  // The 2 releases the waiting 3, and its event shows which of the two copies was kept.
  EXPECT_EQ(events(take_message(q, message("s", 2), at_ms(3))), (Events{"e2", "first"}));
}

TEST(RelayReorder, FactsWithoutSeqOrSidGoAtOnceAheadOfWaitingOnes) {
  ReorderQueues q;
  take_message(q, message("s", 1), at_ms(0));
  take_message(q, message("s", 3), at_ms(1));
  // None of these has both a non-negative integer seq and a non-empty string sid. The queue "s"
  // expects 2, so a message wrongly matched to it could fill the gap and release the 3 as well,
  // giving two facts instead of one.
  const std::string others[] = {
      R"({"agent":"a","event":"noseq","sid":"s"})",
      R"({"agent":"a","event":"floatseq","sid":"s","seq":2.0})",
      R"({"agent":"a","event":"negseq","sid":"s","seq":-2})",
      R"({"agent":"a","event":"nosid","seq":2})",
      R"({"agent":"a","event":"numsid","sid":5,"seq":2})",
      R"({"agent":"a","event":"emptysid","sid":"","seq":2})",
  };
  for (const auto& m : others) {
    EXPECT_EQ(take_message(q, m, at_ms(2)).size(), 1u) << m;
  }
  // No queue was opened for the missing, numeric or empty sid, and the 3 is still waiting in "s".
  EXPECT_EQ(q.size(), 1u);
  EXPECT_EQ(q.at("s").pending.size(), 1u);
}

TEST(RelayReorder, InterleavedSessionsNeverHoldEachOthersFacts) {
  ReorderQueues q;
  take_message(q, message("a", 1), at_ms(0));
  take_message(q, message("b", 10), at_ms(0));
  EXPECT_EQ(events(take_message(q, message("a", 3), at_ms(1))), Events{});  // a waits for 2
  EXPECT_EQ(events(take_message(q, message("b", 11), at_ms(2))), Events{"e11"});
  EXPECT_EQ(events(take_message(q, message("b", 12), at_ms(3))), Events{"e12"});
  EXPECT_EQ(events(take_message(q, message("a", 2), at_ms(4))), (Events{"e2", "e3"}));
}

TEST(RelayReorder, TheQueueKeyIsTheRawSidNotTheFilteredOne) {
  ReorderQueues q;
  take_message(q, message("a.b", 1), at_ms(0));
  // Same filtered sid "ab", another queue: its own first fact goes at once.
  const auto facts = take_message(q, message("a/b", 7), at_ms(1));
  // In a queue shared with "a.b" the 7 would have to wait for 2, and no fact would come back here.
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(facts[0].sid, "ab");
  EXPECT_EQ(q.size(), 2u);
  EXPECT_TRUE(q.contains("a.b"));
  EXPECT_TRUE(q.contains("a/b"));
}

TEST(RelayReorder, TheLargestSeqNeverWrapsExpected) {
  // The largest 64-bit unsigned value, 2^64 - 1; adding one to it would give 0.
  const std::uint64_t top = 18446744073709551615u;
  {  // by the flush
    ReorderQueues q;
    take_message(q, message("s", top - 3), at_ms(0));
    take_message(q, message("s", top), at_ms(1));
    // The top value arrived at 1 ms, so its wait ends at 2001.
    EXPECT_EQ(events(drain_all(q, at_ms(2001))), Events{"e18446744073709551615"});
    EXPECT_EQ(q.at("s").expected, top);
    EXPECT_EQ(events(take_message(q, message("s", 1), at_ms(2002))), Events{});  // still late
  }
  {  // in order
    ReorderQueues q;
    take_message(q, message("s", top - 1), at_ms(0));
    EXPECT_EQ(events(take_message(q, message("s", top), at_ms(1))), Events{"e18446744073709551615"});
    EXPECT_EQ(q.at("s").expected, top);
    // Had expected wrapped to 0, this message would be next in line and would come out.
    EXPECT_EQ(events(take_message(q, message("s", 0), at_ms(2))), Events{});
  }
}

TEST(RelayReorder, NextFlushIsTheEarliestOverAllQueues) {
  ReorderQueues q;
  EXPECT_FALSE(next_flush_at(q));
  take_message(q, message("a", 1), at_ms(0));
  take_message(q, message("a", 3), at_ms(500));
  take_message(q, message("b", 1), at_ms(0));
  take_message(q, message("b", 3), at_ms(300));
  take_message(q, message("b", 5), at_ms(100));  // arrived earlier, later in sequence
  // Queue b has waited since 100 ms, when its 5 came, although its 3 is lower in sequence. That
  // gives 2100, ahead of the 2500 of queue a.
  EXPECT_EQ(*next_flush_at(q), at_ms(2100));
}

}  // namespace
}  // namespace tamboa::relay
