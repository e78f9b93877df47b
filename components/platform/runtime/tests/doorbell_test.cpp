#include "platform/runtime/doorbell.hpp"

#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using runtime_test::kHangGuard;
using runtime_test::run_task;

class DoorbellTest : public ::testing::Test {
 protected:
  DoorbellTest() { rt.start(); }
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
};

TEST_F(DoorbellTest, ARingBeforeTheWaitIsKeptAndTwoRingsWakeOnce) {
  runtime::Doorbell bell(rt.executor());
  bell.ring();
  bell.ring();
  EXPECT_TRUE(run_task(rt.executor(), bell.wait()));
  EXPECT_FALSE(run_task(rt.executor(), bell.wait_for(20ms)));
  bell.ring();
  EXPECT_TRUE(run_task(rt.executor(), bell.wait_for(kHangGuard)));
}

TEST_F(DoorbellTest, ARingFromAnotherThreadWakesAParkedWait) {
  runtime::Doorbell bell(rt.executor());
  auto waited = boost::asio::co_spawn(rt.executor(), bell.wait_for(kHangGuard), boost::asio::use_future);
  std::thread ringer([&] { bell.ring(); });
  ringer.join();
  ASSERT_EQ(waited.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_TRUE(waited.get());
}

// One bell waited on again and again, as the pointer poll and the status
// driver do, with a ring racing each wait's clock: whichever wins, the bell
// must come out of the round clean. A clock that ran out just as the ring
// was taken must neither swallow the next ring nor end a later wait early.
TEST_F(DoorbellTest, AClockThatRacesARingLeavesNothingForTheNextWait) {
  runtime::Doorbell bell(rt.executor());
  for (int round = 0; round < 300; ++round) {
    auto raced = boost::asio::co_spawn(rt.executor(), bell.wait_for(std::chrono::microseconds(round % 40)),
                                       boost::asio::use_future);
    std::thread ringer([&] { bell.ring(); });
    ringer.join();
    ASSERT_EQ(raced.wait_for(kHangGuard), std::future_status::ready) << round;
    if (!raced.get()) {
      // The clock won: the ring is still owed to the next wait.
      ASSERT_TRUE(run_task(rt.executor(), bell.wait_for(kHangGuard))) << round;
    }
    // Nothing is left over: a fresh ring is seen, and without one the wait
    // runs to its limit.
    bell.ring();
    ASSERT_TRUE(run_task(rt.executor(), bell.wait_for(kHangGuard))) << round;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_FALSE(run_task(rt.executor(), bell.wait_for(2ms))) << round;
    ASSERT_GE(std::chrono::steady_clock::now() - before, 2ms) << round;
  }
}

}  // namespace
}  // namespace tamboa
