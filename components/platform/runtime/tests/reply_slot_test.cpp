/*
 * Exercises a single-use sender and receiver pair on a running runtime: what one half sees after a
 * send, after the other half is dropped, or after a time limit. The slots are built with Cancelled
 * as fallback, which the receiver reads when the sender goes away without an answer. Tests
 * typically spawn a coroutine that waits on the receiver, act on the sender from the test thread
 * or another one, then wait on a future for at most kHangGuard, so a lost wake shows as a failed
 * check.
 */
#include "platform/runtime/reply_slot.hpp"

#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tamboa {
namespace {

// The shape of what the bridge's slots carry: a few answers, one of them
// what a dropped sender means.
namespace resolution {
struct Allow {};
struct Deny {
  std::optional<std::string> message;
};
// The alternative with several owning members: sending it from another thread shows that strings,
// a vector and a map arrive whole.
struct Answer {
  std::string question;
  std::string answer;
  std::vector<std::string> answers;
  std::map<std::string, int> tool_input;
};
struct Released {};
struct Cancelled {};
}  // namespace resolution

using Resolution = std::variant<resolution::Allow, resolution::Deny, resolution::Answer,
                                resolution::Released, resolution::Cancelled>;
using ResolutionReceiver = runtime::ReplyReceiver<Resolution>;

using runtime_test::kHangGuard;

// ASSERT_EQ returns from this helper only, so a caller goes on after a timeout. get() uses up the
// future and rethrows what the coroutine threw.
template <class Future>
void await_ready(Future& future) {
  ASSERT_EQ(future.wait_for(kHangGuard), std::future_status::ready);
  future.get();
}

// What the route does: wait until the slot has an answer, without taking it.
runtime::Task<void> count_when_ready(ResolutionReceiver& receiver, std::atomic<int>& woken) {
  // The coroutine frame keeps references, so the caller's receiver and counter must live until the
  // task has finished.
  co_await receiver.ready();
  ++woken;
}

class ReplySlot : public ::testing::Test {
 protected:
  ReplySlot() { rt.start(); }
  auto reply_slot() {
    // The second argument is what the receiver gets if the sender is dropped unused.
    return runtime::reply_slot<Resolution>(rt.executor(), Resolution(resolution::Cancelled{}));
  }
  // Two workers, so that one blocked inside slow_wake leaves another that could run a drop too
  // early.
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
};

TEST_F(ReplySlot, DeliversOneValueOnce) {
  auto [sender, receiver] = reply_slot();
  std::atomic<int> woken = 0;
  EXPECT_FALSE(receiver.try_take().has_value());
  auto waited = boost::asio::co_spawn(rt.executor(), count_when_ready(receiver, woken),
                                      boost::asio::use_future);
  // The spawned task may or may not have reached ready() by now; either order must end in exactly
  // one wake.
  EXPECT_TRUE(sender.send(resolution::Deny{"no"}));
  EXPECT_FALSE(sender.send(resolution::Allow{}));  // single use
  await_ready(waited);
  EXPECT_EQ(woken, 1);
  // ready() left the value in the slot, so the first take gets it and the second finds nothing.
  auto value = receiver.try_take();
  ASSERT_TRUE(value.has_value());
  ASSERT_TRUE(std::holds_alternative<resolution::Deny>(*value));
  EXPECT_EQ(std::get<resolution::Deny>(*value).message, "no");
  EXPECT_FALSE(receiver.try_take().has_value());
}

TEST_F(ReplySlot, DroppedSenderReadsAsCancelled) {
  auto [sender, receiver] = reply_slot();
  { auto gone = std::move(sender); }
  std::atomic<int> woken = 0;
  // Already closed: ready at once.
  runtime_test::run_task(rt.executor(), count_when_ready(receiver, woken));
  EXPECT_EQ(woken, 1);
  auto value = receiver.try_take();
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(std::holds_alternative<resolution::Cancelled>(*value));
}

TEST_F(ReplySlot, DroppedSenderCompletesAWaitingTaskWithCancelled) {
  auto slot = reply_slot();
  // Held in an optional so that the drop can happen at a chosen moment, inside a job on the
  // strand.
  std::optional<runtime::ReplySender<Resolution>> sender(std::move(slot.first));
  auto strand = boost::asio::make_strand(rt.executor());
  // The task parks before the drop: both run on one strand, in this order.
  auto received = boost::asio::co_spawn(strand, slot.second.receive(), boost::asio::use_future);
  // The job refers to a local of this test. The wait below keeps that local alive long enough,
  // since the receive completes through this drop.
  boost::asio::post(strand, [&sender] { sender.reset(); });
  ASSERT_EQ(received.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_TRUE(std::holds_alternative<resolution::Cancelled>(received.get()));
}

TEST_F(ReplySlot, SendToAGoneRouteReportsFailure) {
  auto [sender, receiver] = reply_slot();
  { auto gone = std::move(receiver); }
  // This is the first send on the slot, so the failure comes from the dropped receiver and not
  // from single use.
  EXPECT_FALSE(sender.send(resolution::Released{}));
}

TEST_F(ReplySlot, SendFromAnotherThreadWakesTheRoute) {
  auto [sender, receiver] = reply_slot();
  std::atomic<int> woken = 0;
  auto waited = boost::asio::co_spawn(rt.executor(), count_when_ready(receiver, woken),
                                      boost::asio::use_future);
  // The thread's lambda owns the sender, which is therefore destroyed soon after the send. The
  // answer must survive that and not turn into Cancelled.
  std::thread resolver([s = std::move(sender)]() mutable {
    s.send(resolution::Answer{"Q?", "yes", {"yes"}, {{"a", 1}}});
  });
  await_ready(waited);
  resolver.join();
  auto value = receiver.try_take();
  ASSERT_TRUE(value && std::holds_alternative<resolution::Answer>(*value));
  const auto& answer = std::get<resolution::Answer>(*value);
  EXPECT_EQ(answer.question, "Q?");
  EXPECT_EQ(answer.answers, std::vector<std::string>{"yes"});
  EXPECT_EQ(answer.tool_input.at("a"), 1);
}

TEST_F(ReplySlot, ReceiverCanOutliveItsSender) {
  // The receiver is then the last owner of the slot.
  for (const bool taken : {false, true}) {
    auto slot = reply_slot();
    std::optional<ResolutionReceiver> receiver(std::move(slot.second));
    EXPECT_TRUE(slot.first.send(resolution::Allow{}));
    { auto gone = std::move(slot.first); }
    // With false the answer is still in the slot when the receiver goes; with true the slot is
    // already empty. Both must tear down cleanly.
    if (taken) {
      EXPECT_TRUE(receiver->try_take().has_value());
    }
    receiver.reset();
  }
}

runtime::Task<void> wake_and_drop(std::optional<ResolutionReceiver>& receiver, bool& woken) {
  co_await receiver->ready();
  woken = true;
  // The coroutine was resumed through this very receiver, so the wake must not need it any more
  // once the coroutine runs.
  receiver.reset();
}

TEST_F(ReplySlot, WakeMayDropTheReceiverItself) {
  auto slot = reply_slot();
  std::optional<ResolutionReceiver> receiver(std::move(slot.second));
  // A plain bool is enough: the test reads it after the future is ready, which orders the worker's
  // write before the read.
  bool woken = false;
  auto waited = boost::asio::co_spawn(rt.executor(), wake_and_drop(receiver, woken),
                                      boost::asio::use_future);
  EXPECT_TRUE(slot.first.send(resolution::Released{}));
  await_ready(waited);
  EXPECT_TRUE(woken);
  EXPECT_FALSE(receiver.has_value());
}

runtime::Task<void> slow_wake(ResolutionReceiver& receiver, std::promise<void>& started,
                              std::shared_future<void> go_on, std::atomic<bool>& dropped,
                              bool& dropped_while_waking) {
  co_await receiver.ready();
  started.set_value();
  // Blocks the worker thread instead of suspending, so the strand stays occupied. A co_await here
  // would let the posted drop run in between.
  go_on.wait();
  dropped_while_waking = dropped.load();
}

TEST_F(ReplySlot, DroppingTheReceiverWaitsForAWakeUnderWay) {
  // The wake runs on the receiver's own executor, never on the sender's
  // thread: the send returns at once, and a drop on that executor comes
  // after the wake, with no thread waiting for the other.
  auto slot = reply_slot();
  auto receiver = std::make_unique<ResolutionReceiver>(std::move(slot.second));
  auto strand = boost::asio::make_strand(rt.executor());
  std::promise<void> started;
  std::promise<void> go_on;
  std::shared_future<void> go_on_signal = go_on.get_future().share();
  std::atomic<bool> dropped{false};
  // Starts as the failing value, so the final check passes only if slow_wake got to its last line
  // and saw no drop.
  bool dropped_while_waking = true;
  auto woke = boost::asio::co_spawn(
      strand, slow_wake(*receiver, started, go_on_signal, dropped, dropped_while_waking),
      boost::asio::use_future);
  auto resolver = std::async(std::launch::async, [s = std::move(slot.first)]() mutable {
    s.send(resolution::Allow{});
  });
  ASSERT_EQ(started.get_future().wait_for(kHangGuard), std::future_status::ready);
  // The send did not wait for the wake, which is still under way.
  ASSERT_EQ(resolver.wait_for(kHangGuard), std::future_status::ready);
  std::promise<void> drop_done;
  auto dropper = drop_done.get_future();
  // Captures locals by reference, so the test waits for drop_done before it returns.
  boost::asio::post(strand, [&] {
    receiver.reset();
    dropped = true;
    drop_done.set_value();
  });
  // A grace period for a drop that wrongly runs while the wake runs; the
  // strand holds the drop back however long this lasts.
  dropper.wait_for(std::chrono::milliseconds(50));
  go_on.set_value();
  await_ready(woke);
  ASSERT_EQ(dropper.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_FALSE(dropped_while_waking);
}

TEST_F(ReplySlot, WakeRegisteredDuringASendIsNeverLost) {
  for (int round = 0; round < 100; ++round) {
    auto slot = reply_slot();
    std::atomic<int> woken{0};
    std::thread resolver([s = std::move(slot.first)]() mutable { s.send(resolution::Allow{}); });
    // Spawned while the resolver thread is starting, so over the rounds the send can fall before,
    // during or after the wait is registered. A count of 1 rules out both a lost and a doubled
    // wake.
    auto waited = boost::asio::co_spawn(rt.executor(), count_when_ready(slot.second, woken),
                                        boost::asio::use_future);
    resolver.join();
    ASSERT_EQ(waited.wait_for(kHangGuard), std::future_status::ready) << round;
    ASSERT_EQ(woken.load(), 1) << round;
    ASSERT_TRUE(slot.second.try_take().has_value()) << round;
  }
}

TEST_F(ReplySlot, ReceiveForGetsAnAnswerSentInTime) {
  auto [sender, receiver] = reply_slot();
  auto received = boost::asio::co_spawn(rt.executor(), receiver.receive_for(kHangGuard),
                                        boost::asio::use_future);
  std::thread resolver([s = std::move(sender)]() mutable { s.send(resolution::Deny{"later"}); });
  ASSERT_EQ(received.wait_for(kHangGuard), std::future_status::ready);
  resolver.join();
  const auto answer = received.get();
  // An empty optional would mean that the limit passed before the answer came.
  ASSERT_TRUE(answer && std::holds_alternative<resolution::Deny>(*answer));
  EXPECT_EQ(std::get<resolution::Deny>(*answer).message, "later");
}

TEST_F(ReplySlot, ReceiveForGivesUpAtItsLimitForGood) {
  auto [sender, receiver] = reply_slot();
  const auto answer =
      runtime_test::run_task(rt.executor(), receiver.receive_for(std::chrono::milliseconds(20)));
  EXPECT_FALSE(answer.has_value());
  // The resolver learns that the route no longer waits.
  EXPECT_FALSE(sender.send(resolution::Allow{}));
  // Once the limit has closed the slot, try_take() gives nothing, while receive(), which has to
  // return a Resolution, gives the Cancelled fallback.
  EXPECT_FALSE(receiver.try_take().has_value());
  const auto again = runtime_test::run_task(rt.executor(), receiver.receive());
  EXPECT_TRUE(std::holds_alternative<resolution::Cancelled>(again));
}

TEST_F(ReplySlot, EveryRaceOfSendAndLimitEndsOneWayOnly) {
  // Either the route gets the answer and the send succeeds, or the route
  // gives up and the send fails: never both, never neither.
  for (int round = 0; round < 200; ++round) {
    auto [sender, receiver] = reply_slot();
    // The limit grows from 0 to 995 microseconds in steps of 5, to move the expiry across the
    // moment of the send.
    auto received = boost::asio::co_spawn(
        rt.executor(), receiver.receive_for(std::chrono::microseconds(round * 5)),
        boost::asio::use_future);
    const bool sent = sender.send(resolution::Allow{});
    ASSERT_EQ(received.wait_for(kHangGuard), std::future_status::ready) << round;
    // One comparison covers both outcomes: an answer with a failed send, or a successful send
    // without an answer, makes the two sides differ.
    ASSERT_EQ(received.get().has_value(), sent) << round;
  }
}

}  // namespace
}  // namespace tamboa
