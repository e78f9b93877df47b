/*
 * Checks how a Pending entry carries the sending half of a reply slot: what the route reads from
 * the receiver depends on what becomes of entry.reply.
 */
#include "bridge/server/pending.hpp"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <variant>

namespace tamboa {
namespace {

TEST(PendingReply, ADroppedSenderReadsAsCancelled) {
  boost::asio::io_context context;
  auto [sender, receiver] = server::reply_slot(context.get_executor());
  Pending entry;
  entry.reply.emplace(std::move(sender));
  // Destroying the sender without a send closes the slot, so the receiver yields a Cancelled value
  // instead of staying empty.
  entry.reply.reset();
  const auto value = receiver.try_take();
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(std::holds_alternative<resolution::Cancelled>(*value));
}

TEST(PendingReply, TheResolverAnswersThroughTheEntry) {
  boost::asio::io_context context;
  auto [sender, receiver] = server::reply_slot(context.get_executor());
  Pending entry;
  entry.reply.emplace(std::move(sender));
  EXPECT_TRUE(entry.reply->send(resolution::Deny{"no"}));
  const auto value = receiver.try_take();
  ASSERT_TRUE(value && std::holds_alternative<resolution::Deny>(*value));
  EXPECT_EQ(std::get<resolution::Deny>(*value).message, "no");
}

}  // namespace
}  // namespace tamboa
