/*
 * Checks a bounded queue of facts that hands them from a plain thread to a coroutine: offering
 * answers at once with yes or no, taking keeps the order, and closing refuses new facts but leaves
 * queued ones to be read. The first test calls it directly on one thread; the second needs a
 * started runtime on which the receiver can park.
 */
#include "desktop/native/relay/fact_channel.hpp"

#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tamboa::relay {
namespace {

// Only `at` differs between facts, so it serves as the mark that shows order.
RelayFact fact(std::uint64_t at) { return {"claude", "Stop", "", "", "", at}; }

TEST(RelayFactChannel, HoldsThirtyTwoAndDropsTheRestWithoutWaiting) {
  FactChannel channel;
  for (std::uint64_t i = 1; i <= 32; ++i) EXPECT_TRUE(channel.offer(fact(i))) << i;
  EXPECT_FALSE(channel.offer(fact(33)));
  EXPECT_EQ(channel.try_take()->at, 1u);
  EXPECT_TRUE(channel.offer(fact(34)));  // room again
  channel.close();
  EXPECT_FALSE(channel.offer(fact(35)));
  std::uint64_t last = 0;
  int left = 0;
  while (auto f = channel.try_take()) {
    last = f->at;
    ++left;
  }
  // 1 was taken and 33 refused, so 2 to 32 and 34 remain: 31 + 1.
  EXPECT_EQ(left, 32);  // what was queued stays takeable after the close
  EXPECT_EQ(last, 34u);
}

class RelayFactChannelTask : public ::testing::Test {
 protected:
  void SetUp() override { rt.start(); }
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
};

TEST_F(RelayFactChannelTask, AParkedReceiverWakesForAFactFromAnotherThreadAndEndsAtTheClose) {
  FactChannel channel;
  auto received = boost::asio::co_spawn(
      rt.executor(),
      [&]() -> runtime::Task<std::vector<std::uint64_t>> {
        std::vector<std::uint64_t> got;
        while (auto f = co_await channel.receive(rt.executor())) got.push_back(f->at);
        co_return got;
      },
      boost::asio::use_future);
  // The receiver parks first, then the facts come from a plain thread.
  EXPECT_EQ(received.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  std::thread sender([&] {
    channel.offer(fact(1));
    channel.offer(fact(2));
    // The close is what ends the receiver's loop; without it the wait below would time out.
    channel.close();
  });
  sender.join();
  ASSERT_EQ(received.wait_for(runtime_test::kHangGuard), std::future_status::ready);
  EXPECT_EQ(received.get(), (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace tamboa::relay
