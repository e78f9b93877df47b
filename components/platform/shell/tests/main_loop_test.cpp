/*
 * Checks how work reaches the main thread and how the loop ends. The thread that builds the fake
 * loop plays the main thread; a second thread queues jobs or quits, and is joined before its plain
 * variables are read.
 */
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/main_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tamboa::shell {
namespace {

using namespace std::chrono_literals;

TEST(MainLoop, WaitingFormRunsTheJobOnTheMainThread) {
  FakeMainLoop loop;
  std::thread::id ran_on;
  bool finished = false;
  std::thread other([&] {
    finished = run_on_main_waiting(loop, [&] { ran_on = std::this_thread::get_id(); }, 5s);
    // Without this quit, run() below would not return.
    loop.quit(3);
  });
  EXPECT_EQ(loop.run(), 3);
  other.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(MainLoop, WaitingFormGivesUpAtItsLimit) {
  FakeMainLoop loop;  // never run: the main thread is busy
  // Shared and captured by value, because the job outlives the call that gave up on it.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  bool finished = true;
  std::thread other([&] { finished = run_on_main_waiting(loop, [ran] { *ran = true; }, 50ms); });
  other.join();
  EXPECT_FALSE(finished);
  // The job still runs once the main thread gets to it.
  EXPECT_EQ(loop.run_pending(), 1u);
  EXPECT_TRUE(*ran);
}

TEST(MainLoop, OnTheMainThreadJobsRunAtOnce) {
  FakeMainLoop loop;
  int runs = 0;
  loop.run_on_main([&] { ++runs; });
  // A zero limit still succeeds, since nothing is queued or waited for.
  EXPECT_TRUE(run_on_main_waiting(loop, [&] { ++runs; }, 0ms));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(loop.queued(), 0u);
}

TEST(MainLoop, FirstQuitCounts) {
  FakeMainLoop loop;
  std::thread([&] {
    loop.quit(4);
    loop.quit(9);
  }).join();
  EXPECT_EQ(loop.run(), 4);
}

}  // namespace
}  // namespace tamboa::shell
