/*
 * Checks that the shared application state starts empty and that a long hold on one slot does not
 * delay the others. The test thread starts coroutines on a two-worker runtime and blocks on
 * futures for their results. A lock guard holds its slot until it is destroyed, so the braces and
 * single statements in the coroutines decide when a slot becomes free. The coroutines refer to the
 * fixture's state, so the runtime is stopped and joined before that state goes.
 */
#include "desktop/native/app/app_state.hpp"

#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>

namespace tamboa::app {
namespace {

using namespace std::chrono_literals;

// Blocks the calling thread until the task ends, so it belongs on the test thread and not on a
// worker. An exception thrown in the task comes out of get.
template <class T>
T finish(runtime::Runtime& rt, runtime::Task<T> task) {
  auto result = boost::asio::co_spawn(rt.executor(), std::move(task), boost::asio::use_future);
  if (result.wait_for(10s) != std::future_status::ready) std::abort();  // a hang cannot be torn down
  return result.get();
}

Card card(std::string id) {
  Card c;
  c.id = std::move(id);
  c.kind = "question";
  return c;
}

class AppStateTest : public ::testing::Test {
 protected:
  void SetUp() override { rt.start(); }
  void TearDown() override {
    rt.stop();
    rt.join();
  }
  // Members are destroyed in reverse order, so state goes before rt. The join in TearDown is what
  // keeps a worker from touching it by then.
  runtime::Runtime rt{{.workers = 2, .blocking_threads = 1}};
  AppState state;
};

TEST_F(AppStateTest, StartsEmpty) {
  const bool empty = finish(rt, [](AppState& s) -> runtime::Task<bool> {
    // The guard is a temporary that ends with the statement, so each slot is free again before the
    // next one is locked.
    const bool cards = (co_await s.cards.lock())->empty();
    const bool notice = !(*co_await s.bridge_notice.lock()).has_value();
    const bool selftest = !(*co_await s.selftest.lock()).has_value();
    const bool bridge = !(*co_await s.running_bridge.lock()).has_value();
    const auto credentials = *co_await s.credentials.lock();
    co_return cards && notice && selftest && bridge && credentials.token.empty() && credentials.port == 0;
  }(state));
  EXPECT_TRUE(empty);
}

TEST_F(AppStateTest, CardListIsReplacedWhole) {
  const auto size = finish(rt, [](AppState& s) -> runtime::Task<std::size_t> {
    {
      auto cards = co_await s.cards.lock();
      *cards = std::vector<Card>{card("a"), card("b")};
    }
    {
      // The first guard ended at its closing brace; otherwise this lock would wait for its own
      // coroutine.
      auto cards = co_await s.cards.lock();
      *cards = std::vector<Card>{};
    }
    co_return (co_await s.cards.lock())->size();
  }(state));
  EXPECT_EQ(size, 0u);
}

// A task that holds one slot for a long time holds up only that slot.
TEST_F(AppStateTest, EachSlotHasItsOwnLock) {
  std::promise<void> holding, release;
  auto released = release.get_future().share();
  // The state, promise and future are parameters, not captures: the closure is destroyed at the
  // end of this statement, while the coroutine frame keeps its parameters.
  auto holder = boost::asio::co_spawn(
      rt.executor(),
      [](AppState& s, std::promise<void>& holding, std::shared_future<void> released) -> runtime::Task<void> {
        auto cards = co_await s.cards.lock();
        // Signalled only once the slot is held, so the test thread cannot run ahead of the lock.
        holding.set_value();
        // Yield the worker while holding the slot, never block it.
        while (released.wait_for(0s) != std::future_status::ready) {
          boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 1ms);
          co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>());
        }
      }(state, holding, released),
      boost::asio::use_future);
  holding.get_future().wait();

  // Uses two other slots while the cards are held. With one common lock this would hang until
  // finish aborts.
  const auto port = finish(rt, [](AppState& s) -> runtime::Task<std::uint16_t> {
    {
      auto notice = co_await s.bridge_notice.lock();
      *notice = "moved";
    }
    (co_await s.credentials.lock())->port = 4100;
    co_return (co_await s.credentials.lock())->port;
  }(state));
  EXPECT_EQ(port, 4100);

  // The card list is still held, so a reader of it waits.
  auto reader = boost::asio::co_spawn(
      rt.executor(), [](AppState& s) -> runtime::Task<std::size_t> { co_return (co_await s.cards.lock())->size(); }(state),
      boost::asio::use_future);
  // The timeout is the expected result. The release must come after it, or the reader could finish
  // early.
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(holder.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reader.get(), 0u);
}

}  // namespace
}  // namespace tamboa::app
