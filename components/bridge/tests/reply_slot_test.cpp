/*
 * Drives a single-use channel from both ends: make the pair, register a wake callback, send, then
 * take the value. Moving one half into an inner scope destroys it early, which closes the channel
 * from that side. The last test sends from a second thread and reads the value only after the wake
 * and the join.
 */
#include "bridge/server/reply_slot.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tamboa {
namespace {

TEST(ReplySlot, DeliversOneValueOnce) {
  auto [sender, receiver] = server::reply_slot();
  int woken = 0;
  receiver.on_ready([&] { ++woken; });
  // Empty here means nothing sent yet; a dropped sender would read as Cancelled instead.
  EXPECT_FALSE(receiver.try_take().has_value());
  EXPECT_TRUE(sender.send(resolution::Deny{"no"}));
  EXPECT_FALSE(sender.send(resolution::Allow{}));  // single use
  EXPECT_EQ(woken, 1);
  auto value = receiver.try_take();
  ASSERT_TRUE(value.has_value());
  // The refused Allow must not have replaced the Deny already stored.
  ASSERT_TRUE(std::holds_alternative<resolution::Deny>(*value));
  EXPECT_EQ(std::get<resolution::Deny>(*value).message, "no");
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
  EXPECT_FALSE(sender.send(resolution::Released{}));
}

TEST(ReplySlot, SendFromAnotherThreadWakesTheRoute) {
  auto [sender, receiver] = server::reply_slot();
  std::promise<void> woke;
  auto woken = woke.get_future();
  // A promise takes one value, so a second wake would throw in the sending thread and end the
  // program.
  receiver.on_ready([&] { woke.set_value(); });
  std::thread resolver([s = std::move(sender)]() mutable {
    s.send(resolution::Answer{"Q?", "yes", {"yes"}, {{"a", 1}}});
  });
  woken.wait();
  resolver.join();
  auto value = receiver.try_take();
  ASSERT_TRUE(value && std::holds_alternative<resolution::Answer>(*value));
  const auto& answer = std::get<resolution::Answer>(*value);
  EXPECT_EQ(answer.question, "Q?");
  EXPECT_EQ(answer.answers, std::vector<std::string>{"yes"});
  EXPECT_EQ(answer.tool_input["a"], 1);
}

}  // namespace
}  // namespace tamboa
