#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <map>
#include <random>
#include <set>

#include "bridge/server/page_liveness.hpp"
#include "bridge/server/release_guard.hpp"
#include "bridge/server/resolve_request.hpp"
#include "bridge_fixture.hpp"

namespace tamboa::server::server_test {
namespace {

// Cards added, resolved and released at once from several worker threads:
// since every list is built and sent under the pending list's lock, the
// last list on the channel is the list as it stands, never an older one.
class CardOrder : public BridgeTest {
 protected:
  runtime::Runtime busy{runtime::RuntimeOptions{.workers = 4}};
};

// Checks every list it gets against the one before. Lists of changes close
// together may come as one, so a list is the one before less the requests
// answered since, in the same order, then the requests added since, none of
// them seen before; a dropped request never comes back. A list missed by
// lagging only skips the first test.
struct ListChecker {
  std::vector<std::string> previous;
  bool have_previous = false;
  std::set<std::string> seen;
  std::set<std::string> gone;
  int faults = 0;

  void lagged() { have_previous = false; }

  void next(const std::vector<Card>& list) {
    const auto ids = ids_of(list);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].index != i + 1 || list[i].total != list.size()) ++faults;
    }
    for (const auto& id : ids) {
      if (gone.count(id)) ++faults;
    }
    if (have_previous && !follows(ids)) ++faults;
    for (const auto& id : previous) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) gone.insert(id);
    }
    seen.insert(ids.begin(), ids.end());
    previous = ids;
    have_previous = true;
  }

  bool follows(const std::vector<std::string>& ids) const {
    std::size_t kept = 0;
    auto from = previous.begin();
    for (const auto& id : ids) {
      const auto at = std::find(from, previous.end(), id);
      if (at == previous.end()) break;
      from = at + 1;
      ++kept;
    }
    for (std::size_t i = kept; i < ids.size(); ++i) {
      if (seen.count(ids[i])) return false;
    }
    return true;
  }
};

runtime::Task<void> collect(runtime::Listener<std::vector<Card>>& cards, std::atomic<bool>& stop,
                            ListChecker& checker) {
  while (!stop) {
    auto got = co_await runtime::with_timeout(cards.receive(), std::chrono::milliseconds(50));
    if (!got) continue;
    if (const auto* list = std::get_if<0>(&*got)) {
      checker.next(*list);
    } else {
      checker.lagged();
    }
  }
}

TEST_F(CardOrder, TheLastListIsTheWaitingCards) {
  busy.start();
  // A short gap between lists: each round's lists still wait on the timer
  // without the rounds waiting the production gap each.
  auto bridge = make_bridge_state({.token = "t", .timings = {.card_send_gap = 1ms}}, busy.executor(),
                                  busy.blocking_executor(), 0);
  run_task(busy.executor(), set_page_alive(*bridge, true));
  auto cards = bridge->card_channel.subscribe();
  auto drained = bridge->card_channel.subscribe();
  std::atomic<bool> stop{false};
  ListChecker checker;
  auto collector = boost::asio::co_spawn(busy.executor(), collect(cards, stop, checker), boost::asio::use_future);

  std::map<std::string, ResolutionReceiver> routes;
  std::vector<std::string> ids;
  std::mt19937 pick(7);
  constexpr int rounds = 200;
  constexpr int per_round = 8;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::future<void>> work;
    for (int k = 0; k < per_round; ++k) {
      std::string id = "req_" + std::to_string(round) + "_" + std::to_string(k);
      auto [sender, receiver] = reply_slot(busy.executor());
      routes.emplace(id, std::move(receiver));
      work.push_back(boost::asio::co_spawn(busy.executor(), add_entry(*bridge, waiting_entry(id, std::move(sender))),
                                           boost::asio::use_future));
      ids.push_back(std::move(id));
    }
    // The previous round's requests are answered while this round's arrive
    // (one in four rounds keeps one waiting), and one more answer goes to a
    // random request, mostly one answered already.
    for (int k = 0; k <= per_round && round > 0; ++k) {
      if (k == 0 && round % 4 == 0) continue;
      const std::size_t previous = ids.size() - 2 * per_round + static_cast<std::size_t>(k);
      const std::string& target = k < per_round ? ids[previous] : ids[pick() % ids.size()];
      if (k % 3 == 2) {
        work.push_back(boost::asio::co_spawn(busy.executor(), release_request(target, bridge), boost::asio::use_future));
        continue;
      }
      work.push_back(boost::asio::co_spawn(
          busy.executor(),
          [](std::shared_ptr<BridgeState> b, std::string id) -> runtime::Task<void> {
            (void)co_await resolve_request(*b, std::move(id), reply::Allow{});
          }(bridge, target),
          boost::asio::use_future));
    }
    for (auto& done : work) ASSERT_EQ(done.wait_for(runtime_test::kHangGuard), std::future_status::ready);
  }
  stop = true;
  collector.get();

  std::vector<std::string> waiting;
  for (const auto& entry : bridge->book.pending) waiting.push_back(entry.id);
  // The newest list may still be on its way; it must come.
  std::optional<std::vector<Card>> last;
  while (auto got = run_task(busy.executor(), next_value(drained, 2s))) {
    last = std::move(*got);
    if (ids_of(*last) == waiting) break;
  }
  ASSERT_TRUE(last);
  EXPECT_EQ(ids_of(*last), waiting);
  EXPECT_EQ(checker.faults, 0) << "lists out of the order of the changes";
  std::size_t answered = 0;
  for (auto& [id, route] : routes) {
    const bool still_waiting = std::find(waiting.begin(), waiting.end(), id) != waiting.end();
    const bool got = route.try_take().has_value();
    EXPECT_NE(got, still_waiting) << id;
    answered += got;
  }
  EXPECT_GT(answered, 0u);
  EXPECT_FALSE(waiting.empty());
}

}  // namespace
}  // namespace tamboa::server::server_test
