/*
 * Pins down the single-use slot between a resolver's sender and a route's receiver: one value is
 * delivered and taken once, and a sender that goes without sending reads as Cancelled. These slots
 * are made without an executor, so the wake runs directly inside send, or inside on_ready when the
 * slot is already settled. The later tests use that to race a send against registering the wake
 * and against dropping the receiver.
 */
#include "bridge/server/reply_slot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace tamboa {
namespace {

TEST(ReplySlot, DeliversOneValueOnce) {
  auto [sender, receiver] = server::reply_slot();
  int woken = 0;
  receiver.on_ready([&] { ++woken; });
  // An empty result means nothing has arrived yet; a lost sender would give a Cancelled value
  // instead.
  EXPECT_FALSE(receiver.try_take().has_value());
  EXPECT_TRUE(sender.send(resolution::Deny{"no"}));
  EXPECT_FALSE(sender.send(resolution::Allow{}));  // single use
  EXPECT_EQ(woken, 1);
  auto value = receiver.try_take();
  ASSERT_TRUE(value.has_value());
  ASSERT_TRUE(std::holds_alternative<resolution::Deny>(*value));
  EXPECT_EQ(std::get<resolution::Deny>(*value).message, "no");
  // Once the value is taken the slot reads as empty, not as Cancelled.
  EXPECT_FALSE(receiver.try_take().has_value());
}

TEST(ReplySlot, DroppedSenderReadsAsCancelled) {
  auto [sender, receiver] = server::reply_slot();
  { auto gone = std::move(sender); }
  int woken = 0;
  receiver.on_ready([&] { ++woken; });  // already closed: runs at once
  EXPECT_EQ(woken, 1);
  auto value = receiver.try_take();
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(std::holds_alternative<resolution::Cancelled>(*value));
}

TEST(ReplySlot, SendToAGoneRouteReportsFailure) {
  auto [sender, receiver] = server::reply_slot();
  { auto gone = std::move(receiver); }
  // The false result tells the resolver that no route is left to read the reply.
  EXPECT_FALSE(sender.send(resolution::Released{}));
}

TEST(ReplySlot, SendFromAnotherThreadWakesTheRoute) {
  auto [sender, receiver] = server::reply_slot();
  std::promise<void> woke;
  auto woken = woke.get_future();
  receiver.on_ready([&] { woke.set_value(); });
  std::thread resolver([s = std::move(sender)]() mutable {
    s.send(resolution::Answer{"Q?", "yes", {"yes"}, {{"a", 1}}});
  });
  woken.wait();
  // The wake fires before send has returned, so the join keeps the promise and the slot's receiver
  // in place until the resolver thread is done with them.
  resolver.join();
  auto value = receiver.try_take();
  ASSERT_TRUE(value && std::holds_alternative<resolution::Answer>(*value));
  const auto& answer = std::get<resolution::Answer>(*value);
  EXPECT_EQ(answer.question, "Q?");
  EXPECT_EQ(answer.answers, std::vector<std::string>{"yes"});
  EXPECT_EQ(answer.tool_input["a"], 1);
}

TEST(ReplySlot, ReceiverCanOutliveItsSender) {
  // The receiver is then the last owner of the slot.
  for (const bool taken : {false, true}) {
    // One round leaves the value in the slot and the other takes it first, since the last owner
    // has to clean up in both states.
    auto slot = server::reply_slot();
    std::optional<server::ResolutionReceiver> receiver(std::move(slot.second));
    EXPECT_TRUE(slot.first.send(resolution::Allow{}));
    { auto gone = std::move(slot.first); }
    if (taken) {
      EXPECT_TRUE(receiver->try_take().has_value());
    }
    receiver.reset();
  }
}

TEST(ReplySlot, WakeMayDropTheReceiverItself) {
  auto slot = server::reply_slot();
  std::optional<server::ResolutionReceiver> receiver(std::move(slot.second));
  bool woken = false;
  // The callback destroys the receiver it is registered on while send is still running on this
  // same thread. If the drop waited here for the wake to finish, the thread would wait for itself.
  receiver->on_ready([&] {
    woken = true;
    receiver.reset();
  });
  EXPECT_TRUE(slot.first.send(resolution::Released{}));
  EXPECT_TRUE(woken);
  EXPECT_FALSE(receiver.has_value());
}

// Two promises fix the order: started shows that the wake is running, and go_on keeps it there
// while a second thread tries to drop the receiver.
TEST(ReplySlot, DroppingTheReceiverWaitsForAWakeUnderWay) {
  auto slot = server::reply_slot();
  auto receiver = std::make_unique<server::ResolutionReceiver>(std::move(slot.second));
  std::promise<void> started;
  std::promise<void> go_on;
  auto go_on_signal = go_on.get_future();
  std::atomic<bool> dropped{false};
  // Starts as true so that a wake which never reached its last line would fail the test too.
  bool dropped_while_waking = true;
  receiver->on_ready([&] {
    started.set_value();
    go_on_signal.wait();
    dropped_while_waking = dropped.load();
  });
  std::thread resolver([s = std::move(slot.first)]() mutable { s.send(resolution::Allow{}); });
  started.get_future().wait();
  auto dropper = std::async(std::launch::async, [&] {
    // The flag is set after reset returns, so the wake reads false for as long as the drop is
    // being held back.
    receiver.reset();
    dropped = true;
  });
  // A grace period for a drop that wrongly returns while the wake runs;
  // the correct slot holds the drop back however long this lasts.
  dropper.wait_for(std::chrono::milliseconds(50));
  // Has to come before the join: the resolver thread sits in the wake until this signal, and
  // joining first would hang.
  go_on.set_value();
  resolver.join();
  dropper.wait();
  EXPECT_FALSE(dropped_while_waking);
}

TEST(ReplySlot, WakeRegisteredDuringASendIsNeverLost) {
  // The scheduler decides whether the send or on_ready comes first, so many rounds are run to meet
  // both orders; either one must give exactly one wake.
  for (int round = 0; round < 100; ++round) {
    auto slot = server::reply_slot();
    std::atomic<int> woken{0};
    std::thread resolver([s = std::move(slot.first)]() mutable { s.send(resolution::Allow{}); });
    slot.second.on_ready([&] { ++woken; });
    // The wake may run on the resolver thread, so the count is final only after the join.
    resolver.join();
    ASSERT_EQ(woken.load(), 1) << round;
    ASSERT_TRUE(slot.second.try_take().has_value()) << round;
  }
}

}  // namespace
}  // namespace tamboa
