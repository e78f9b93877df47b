/*
 * Checks when waiting requests are handed back as cancelled because the page fell silent or was
 * reported gone. The tests call set_page_alive() and page_watchdog_tick() themselves on a manual
 * clock, so the 15 s time-out is tested without waiting. The outcome is read from the page_alive
 * flag, the route's receiver, the card channel and the hand-back count.
 */
#include "bridge/server/page_liveness.hpp"

#include "bridge/server/resolve_request.hpp"
#include "bridge_fixture.hpp"

namespace tamboa::server::server_test {
namespace {

// An empty receiver and any other resolution both give false, so a false alone does not show that
// the route still waits.
bool cancelled(ResolutionReceiver& route) {
  const auto got = route.try_take();
  return got && std::holds_alternative<resolution::Cancelled>(*got);
}

class PageLiveness : public BridgeTest {
 protected:
  // Must stay above bridge, whose initializer uses it; members are initialized in the order of
  // declaration.
  ManualClock clock;
  std::shared_ptr<BridgeState> bridge = make({.page_timeout = 15s, .clock = clock.clock()});
};

TEST_F(PageLiveness, AHeartbeatExactlyTheTimeOutAgoKeepsThePage) {
  run(set_page_alive(*bridge, true));
  auto route = add_waiting(*bridge, "req_a");
  auto cards = bridge->card_channel.subscribe();
  clock.advance(15s);
  run(page_watchdog_tick(*bridge));
  EXPECT_TRUE(bridge->page_alive);
  EXPECT_FALSE(route.try_take().has_value());
  EXPECT_FALSE(cards.try_receive().has_value()) << "nothing changed";

  // Compared as a difference, so the test does not depend on the count starting at zero.
  const auto hand_backs = hand_back_count();
  // The limit is exclusive: a heartbeat 15 s old is still good, one of 15 s and 1 ns is not.
  clock.advance(1ns);
  run(page_watchdog_tick(*bridge));
  EXPECT_FALSE(bridge->page_alive);
  EXPECT_TRUE(cancelled(route));
  const auto sent = run(next_value(cards, 5s));
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->empty());
  EXPECT_EQ(hand_back_count(), hand_backs + 1);
  EXPECT_EQ(run(resolve_request(*bridge, "req_a", reply::Allow{})), DecideError::not_accepting);
}

TEST_F(PageLiveness, TwoSignalsThatThePageIsGoneHandBackOnce) {
  run(set_page_alive(*bridge, true));
  auto first = add_waiting(*bridge, "req_a");
  const auto hand_backs = hand_back_count();
  run(set_page_alive(*bridge, false));
  EXPECT_TRUE(cancelled(first));
  EXPECT_EQ(hand_back_count(), hand_backs + 1);

  auto second = add_waiting(*bridge, "req_b");
  run(set_page_alive(*bridge, false));
  EXPECT_FALSE(second.try_take().has_value()) << "the flag was already clear";
  EXPECT_EQ(hand_back_count(), hand_backs + 1);
  // Until the page speaks again, deciding is refused and the card keeps waiting.
  EXPECT_EQ(run(resolve_request(*bridge, "req_b", reply::Allow{})), DecideError::not_accepting);
  EXPECT_EQ(bridge->book.pending.size(), 1u);
  // The next watchdog tick finds the flag clear and hands it back.
  run(page_watchdog_tick(*bridge));
  EXPECT_TRUE(cancelled(second));
  EXPECT_EQ(hand_back_count(), hand_backs + 2);
}

TEST_F(PageLiveness, AHandBackWithNothingWaitingSendsNothing) {
  auto cards = bridge->card_channel.subscribe();
  const auto hand_backs = hand_back_count();
  run(page_watchdog_tick(*bridge));  // the flag starts clear
  run(set_page_alive(*bridge, true));
  // The flag does go from set to clear here, but with no request waiting neither a card message
  // nor a count follows.
  run(set_page_alive(*bridge, false));
  EXPECT_FALSE(cards.try_receive().has_value());
  EXPECT_EQ(hand_back_count(), hand_backs);
}

TEST_F(PageLiveness, AHeartbeatRenewsTheWait) {
  run(set_page_alive(*bridge, true));
  clock.advance(10s);
  run(set_page_alive(*bridge, true));
  // Measured from the first signal this would be 20 s, past the limit of 15 s.
  clock.advance(10s);
  run(page_watchdog_tick(*bridge));
  EXPECT_TRUE(bridge->page_alive) << "20 s since start, 10 s since the heartbeat";
}

}  // namespace
}  // namespace tamboa::server::server_test
