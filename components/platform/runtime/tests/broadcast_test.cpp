#include "platform/runtime/broadcast.hpp"

#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace tamboa {
namespace {

using runtime::Closed;
using runtime::Lagged;
using runtime::Received;
using runtime_test::kHangGuard;

class BroadcastTest : public ::testing::Test {
 protected:
  BroadcastTest() { rt.start(); }
  Received<int> receive(runtime::Listener<int>& listener) {
    return runtime_test::run_task(rt.executor(), listener.receive());
  }
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2}};
};

TEST_F(BroadcastTest, EveryListenerGetsEverythingSentAfterItSubscribed) {
  runtime::Broadcast<int> channel;
  EXPECT_EQ(channel.send(0), 0u);  // nobody listens: not an error
  auto early = channel.subscribe();
  EXPECT_EQ(channel.send(1), 1u);
  auto late = channel.subscribe();
  EXPECT_EQ(channel.send(2), 2u);
  EXPECT_EQ(channel.send(3), 2u);
  for (const int expected : {1, 2, 3}) EXPECT_EQ(receive(early), Received<int>(expected));
  for (const int expected : {2, 3}) EXPECT_EQ(receive(late), Received<int>(expected));
  EXPECT_FALSE(early.try_receive().has_value());
  EXPECT_FALSE(late.try_receive().has_value());
}

TEST_F(BroadcastTest, ALaggingListenerIsToldThenGetsTheNewest) {
  struct Case {
    int sent;
    std::uint64_t missed;  // 0: no lag
  };
  for (const Case c : {Case{31, 0}, Case{32, 0}, Case{33, 1}, Case{40, 8}, Case{100, 68}}) {
    runtime::Broadcast<int> channel;
    auto listener = channel.subscribe();
    for (int value = 0; value < c.sent; ++value) channel.send(value);
    int next = 0;
    if (c.missed) {
      EXPECT_EQ(receive(listener), Received<int>(Lagged{c.missed})) << c.sent;
      next = static_cast<int>(c.missed);
    }
    // Then every kept value, oldest first: the newest 32 at most.
    for (; next < c.sent; ++next) {
      ASSERT_EQ(receive(listener), Received<int>(next)) << c.sent;
    }
    EXPECT_FALSE(listener.try_receive().has_value()) << c.sent;
  }
}

TEST_F(BroadcastTest, ParkedListenersWakeOnASendFromAnyThread) {
  runtime::Broadcast<int> channel;
  std::vector<runtime::Listener<int>> listeners;
  for (int i = 0; i < 8; ++i) listeners.push_back(channel.subscribe());
  std::vector<std::future<Received<int>>> waits;
  for (auto& listener : listeners) {
    waits.push_back(boost::asio::co_spawn(rt.executor(), listener.receive(), boost::asio::use_future));
  }
  std::thread sender([&] { channel.send(7); });
  sender.join();
  for (auto& wait : waits) {
    ASSERT_EQ(wait.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(wait.get(), Received<int>(7));
  }
}

TEST_F(BroadcastTest, CloseEndsListenersAfterWhatIsKept) {
  runtime::Broadcast<int> channel;
  auto behind = channel.subscribe();
  auto parked = channel.subscribe();
  channel.send(1);
  EXPECT_EQ(receive(parked), Received<int>(1));
  auto waiting = boost::asio::co_spawn(rt.executor(), parked.receive(), boost::asio::use_future);
  channel.close();
  ASSERT_EQ(waiting.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(waiting.get(), Received<int>(Closed{}));
  EXPECT_EQ(receive(behind), Received<int>(1));
  EXPECT_EQ(receive(behind), Received<int>(Closed{}));
  EXPECT_EQ(channel.send(2), 0u);
  EXPECT_EQ(receive(behind), Received<int>(Closed{}));
}

runtime::Task<std::optional<Received<int>>> receive_within(runtime::Listener<int>& listener,
                                                           std::chrono::milliseconds limit) {
  co_return co_await runtime::with_timeout(listener.receive(), limit);
}

TEST_F(BroadcastTest, AListenerThatGivesUpKeepsItsPlace) {
  runtime::Broadcast<int> channel;
  auto listener = channel.subscribe();
  EXPECT_FALSE(runtime_test::run_task(rt.executor(),
                                      receive_within(listener, std::chrono::milliseconds(20))));
  channel.send(5);
  channel.send(6);
  EXPECT_EQ(receive(listener), Received<int>(5));
  EXPECT_EQ(receive(listener), Received<int>(6));
}

TEST_F(BroadcastTest, ListenersComeAndGo) {
  runtime::Broadcast<int> channel;
  {
    auto first = channel.subscribe();
    auto second = channel.subscribe();
    EXPECT_EQ(channel.listener_count(), 2u);
    auto moved = std::move(first);
    EXPECT_EQ(channel.listener_count(), 2u);
  }
  EXPECT_EQ(channel.listener_count(), 0u);
  EXPECT_EQ(channel.send(1), 0u);
}

// A kept list costs memory until its last listener is done with it: read,
// skipped by leaving, or dropped as the oldest past the capacity.
TEST_F(BroadcastTest, AValueIsLetGoOnceEveryListenerIsDoneWithIt) {
  runtime::Broadcast<std::shared_ptr<int>> channel;
  auto reader = channel.subscribe();
  auto leaver = std::optional(channel.subscribe());
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  const std::weak_ptr<int> first_seen = first;
  const std::weak_ptr<int> second_seen = second;
  channel.send(std::move(first));
  channel.send(std::move(second));

  ASSERT_TRUE(leaver->try_receive().has_value());  // the leaver reads the first only
  EXPECT_FALSE(first_seen.expired());              // the reader has yet to
  {
    auto got = reader.try_receive();
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(*std::get<0>(*got), 1);
  }
  EXPECT_TRUE(first_seen.expired());
  EXPECT_FALSE(reader.try_receive() == std::nullopt);
  EXPECT_FALSE(second_seen.expired());  // the leaver has yet to read it
  leaver.reset();
  EXPECT_TRUE(second_seen.expired());

  // A listener that never reads keeps the newest 32, no more.
  auto third = std::make_shared<int>(3);
  const std::weak_ptr<int> third_seen = third;
  channel.send(std::move(third));
  for (int i = 0; i < 32; ++i) channel.send(std::make_shared<int>(i));
  EXPECT_TRUE(third_seen.expired());
  EXPECT_EQ(reader.try_receive(), std::optional(Received<std::shared_ptr<int>>(Lagged{1})));
}

// Only the newest matters: a value nobody has read yet is replaced, one
// that some listener read, or that a later listener never saw, is not.
TEST_F(BroadcastTest, SendNewestReplacesAValueNoListenerHasRead) {
  runtime::Broadcast<int> channel;
  EXPECT_EQ(channel.send_newest(0), 0u);  // nobody listens
  auto a = channel.subscribe();
  auto b = channel.subscribe();
  EXPECT_EQ(channel.send_newest(1), 2u);
  EXPECT_EQ(channel.send_newest(2), 2u);  // takes the place of 1
  EXPECT_EQ(receive(a), Received<int>(2));
  channel.send_newest(3);  // b has yet to read 2, a has read it: queued
  auto c = channel.subscribe();
  channel.send_newest(4);  // c never saw 3: queued
  channel.send_newest(5);  // nobody read 4: replaced
  const std::vector<std::pair<runtime::Listener<int>*, std::vector<int>>> expected = {
      {&a, {3, 5}}, {&b, {2, 3, 5}}, {&c, {5}}};
  for (const auto& [listener, values] : expected) {
    for (const int value : values) EXPECT_EQ(receive(*listener), Received<int>(value));
    EXPECT_FALSE(listener->try_receive().has_value());
  }
  // A listener waiting for the next value gets it.
  auto waiting = boost::asio::co_spawn(rt.executor(), a.receive(), boost::asio::use_future);
  channel.send_newest(6);
  ASSERT_EQ(waiting.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(waiting.get(), Received<int>(6));
}

}  // namespace
}  // namespace tamboa
