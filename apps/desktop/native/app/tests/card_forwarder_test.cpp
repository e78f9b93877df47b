/*
 * Follows a card list from the bridge's channel into the application state, to the page and into
 * the log, and checks the table that times painted cards. Some tests run the forwarder as a
 * background task on the channel, while others hand it a single list directly and see the result
 * at once. The background task works on other threads, so its effects are polled for instead of
 * being expected right after a send. It uses the fixture's state until the channel closes, which
 * is why the channel is closed and its listener awaited before the base class tears down.
 */
#include "desktop/native/cards/card_forwarder.hpp"

#include <fstream>

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/cards/card_tables.hpp"
#include "road_fixture.hpp"

namespace tamboa::app::app_test {
namespace {

using tamboa::testing::read_bytes;

Card card(std::string id, std::string label = "Codex", std::string kind = "permission") {
  Card c;
  c.id = std::move(id);
  c.agent_label = std::move(label);
  c.kind = std::move(kind);
  return c;
}

// Lines for new cards come first in the order of the new list, then removed ones in the order of
// the old list. req_b is in both and gives no line. The label " Codex " loses its blanks, and the
// id of 65 characters is logged as none.
TEST(CardListLines, ShownThenRemovedAsLogTokens) {
  const std::vector<Card> previous = {card("req_a"), card("req_b", "Claude Code"), card(std::string(65, 'x'))};
  const std::vector<Card> next = {card("req_b", "Claude Code"), card("req_c", "Grok", "question"),
                                  card("req_d", " Codex ", "plan")};
  EXPECT_EQ(cards::card_list_lines(previous, next), (std::vector<std::string>{
                                                        "card shown id=req_c agent=Grok kind=question",
                                                        "card shown id=req_d agent=Codex kind=plan",
                                                        "card removed id=req_a agent=Codex kind=permission",
                                                        "card removed id=none agent=Codex kind=permission",
                                                    }));
  EXPECT_TRUE(cards::card_list_lines(next, next).empty());
}

class CardForwarder : public RoadTest {
 protected:
  // Forwards every list the bridge publishes until the channel closes.
  void start_forwarder() {
    // Subscribes on the test thread before the task is spawned, so a list published right
    // afterwards is not missed.
    auto receiver = bridge->card_channel.subscribe();
    runtime::spawn(rt.executor(), cards::forward_cards(road, std::move(receiver)));
  }
  void TearDown() override {
    if (bridge) bridge->card_channel.close();
    // The forwarder ends with the channel; nothing of it may outlive the state.
    EXPECT_TRUE(runtime_test::eventually([&] { return bridge->card_channel.listener_count() == 0; }));
    RoadTest::TearDown();
  }
  // Flushes the writer first so that the file holds the lines logged so far.
  std::string dorvel_log() {
    diag::flush_logs();
    return read_bytes(config / "logs" / "dorvel.log");
  }
};

TEST_F(CardForwarder, APublishedListReachesTheStateThePageAndTheLog) {
  shell.open("dorvel");
  start_forwarder();
  auto route = add_waiting("req_one");
  ASSERT_TRUE(runtime_test::eventually([&] { return shell.events_named("permissions").size() == 1; }));
  const auto sent = shell.events_named("permissions")[0];
  EXPECT_EQ(sent.label, "dorvel");
  // Compared as raw text because the order of the members counts, which a parsed object would not
  // show.
  EXPECT_TRUE(sent.payload.starts_with(R"([{"id":"req_one","agentLabel":"Codex","title":"Run npm test?",)"))
      << sent.payload;
  ASSERT_EQ(stored_cards().size(), 1u);
  // What a page gets when it asks must equal what was pushed to it.
  EXPECT_EQ(run(cards::current_cards(road)), nlohmann::json::parse(sent.payload));
  EXPECT_TRUE(road.cards.first_seen_at("req_one").has_value());
  EXPECT_GE(shell.day_opens, 1);

  // Handed back: the page gets the empty list and the log says which went.
  page_alive();
  // Marking the page as gone hands the waiting card back, and the bridge then publishes an empty
  // list.
  run(server::set_page_alive(*bridge, false));
  ASSERT_TRUE(runtime_test::eventually([&] { return shell.events_named("permissions").size() == 2; }));
  EXPECT_EQ(shell.events_named("permissions")[1].payload, "[]");
  EXPECT_TRUE(stored_cards().empty());
  EXPECT_TRUE(road.cards.first_seen_at("req_one").has_value()) << "an unanswered card keeps its entry";
  const auto log = dorvel_log();
  EXPECT_NE(log.find("card shown id=req_one agent=Codex kind=permission"), std::string::npos) << log;
  EXPECT_NE(log.find("card removed id=req_one agent=Codex kind=permission"), std::string::npos) << log;
}

// Three lists wait in the channel before the forwarder starts. The log compares each with the one
// before: req_1 shown, req_2 shown, then req_3 shown and req_1 removed. The page gets a single
// event with the two cards of the last list.
TEST_F(CardForwarder, ListsQueuedBehindEachOtherAreAllLoggedAndOnlyTheNewestReachesThePage) {
  shell.open("dorvel");
  auto receiver = bridge->card_channel.subscribe();
  bridge->card_channel.send({card("req_1")});
  bridge->card_channel.send({card("req_1"), card("req_2")});
  bridge->card_channel.send({card("req_2"), card("req_3")});
  runtime::spawn(rt.executor(), cards::forward_cards(road, std::move(receiver)));
  // The newest list is logged before it is sent: wait for both.
  ASSERT_TRUE(runtime_test::eventually([&] {
    return stored_cards().size() == 2 && dorvel_log().find("req_3") != std::string::npos &&
           !shell.events_named("permissions").empty();
  }));
  const auto sent = shell.events_named("permissions");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent[0].payload).size(), 2u);
  EXPECT_NE(sent[0].payload.find("req_3"), std::string::npos);
  const auto log = dorvel_log();
  for (const char* line : {"card shown id=req_1", "card shown id=req_2", "card shown id=req_3", "card removed id=req_1"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // The card was gone before the page received a list, but it passed through the forwarder and so
  // has its time.
  EXPECT_TRUE(road.cards.first_seen_at("req_1").has_value());
}

// Only the label dorvel receives the list; dorvel-2 being open is not enough. The state is updated
// all the same.
TEST_F(CardForwarder, WithoutTheDorvelWindowTheListIsStoredButNotSent) {
  shell.open("dorvel-2");
  run(cards::forward_card_list(road, {card("req_quiet")}));
  EXPECT_EQ(stored_cards().size(), 1u);
  EXPECT_TRUE(shell.emitted.empty());
}

TEST_F(CardForwarder, TheSameListTwiceIsSentTwiceAndLoggedOnce) {
  shell.open("dorvel");
  run(cards::forward_card_list(road, {card("req_twice")}));
  const auto at = road.cards.first_seen_at("req_twice");
  ASSERT_TRUE(at);
  run(cards::forward_card_list(road, {card("req_twice")}));
  EXPECT_EQ(shell.events_named("permissions").size(), 2u);
  // The second pass must not restart the time at which the card was first seen.
  EXPECT_EQ(road.cards.first_seen_at("req_twice"), at);
  const auto log = dorvel_log();
  // Equal first and last positions mean that the line is not repeated.
  EXPECT_EQ(log.find("card shown id=req_twice"), log.rfind("card shown id=req_twice"));
}

// A card counts as practice by its flag or by an id such as practice-1. A card with an empty id
// gets no time either.
TEST_F(CardForwarder, PracticeCardsAreNeverTimeStamped) {
  Card flagged = card("req_flagged");
  flagged.practice = true;
  run(cards::forward_card_list(road, {flagged, card("practice-1"), card("")}));
  EXPECT_FALSE(road.cards.first_seen_at("req_flagged"));
  EXPECT_FALSE(road.cards.first_seen_at("practice-1"));
  EXPECT_FALSE(road.cards.first_seen_at(""));
}

// The reply is an empty array and not null, so a page can loop over it at once.
TEST_F(CardForwarder, CurrentCardsBeforeTheFirstListIsEmpty) { EXPECT_EQ(run(cards::current_cards(road)), nlohmann::json::array()); }

// Four reports give one line: the repeated id, the id with blanks and the empty id write nothing.
TEST_F(CardForwarder, APaintedIdWritesOneTimingLine) {
  const auto timing = home / "timing.log";
  ::setenv("TAM_BOA_TIMING_LOG", timing.c_str(), 1);
  cards::mark_card_painted(road, "req_painted", {});
  cards::mark_card_painted(road, "req_painted", {});
  cards::mark_card_painted(road, "req with blank", {});
  cards::mark_card_painted(road, "", {});
  ::unsetenv("TAM_BOA_TIMING_LOG");
  const auto text = read_bytes(timing);
  EXPECT_TRUE(text.starts_with("paint req_painted ")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // False means that the id is already known: the earlier report was recorded even though its id
  // was unfit for the log.
  EXPECT_FALSE(road.cards.note_painted("req with blank", {})) << "listed though it wrote nothing";
}

}  // namespace
}  // namespace tamboa::app::app_test

namespace tamboa::cards {
namespace {

// A chord may decide a card only once the page has shown it long enough:
// the time runs from the page's painted report, not from the card's arrival.
TEST(CardTables, ACardCountsAsShownForATimeFromItsPaintedReport) {
  using namespace std::chrono_literals;
  CardTables tables;
  // A made-up point in time, so the waits below are plain sums and the test neither sleeps nor
  // depends on the machine's speed.
  const auto painted = std::chrono::steady_clock::time_point{} + 10s;
  ASSERT_TRUE(tables.note_painted("c1", {"allow", "deny"}, painted));
  const struct {
    const char* id;
    std::chrono::milliseconds after;
    bool shown;
  } rows[] = {
      {"c1", 0ms, false}, {"c1", 100ms, false}, {"c1", 499ms, false},
      {"c1", 500ms, true}, {"c1", 700ms, true}, {"unpainted", 700ms, false},
  };
  for (const auto& row : rows) {
    // The limit is inclusive: 499 ms is too early and 500 ms is enough. An id without a painted
    // report is not shown, however late it is.
    EXPECT_EQ(tables.shown_for(row.id, 500ms, painted + row.after), row.shown) << row.id << " " << row.after.count();
  }
  // A second report keeps the first time.
  EXPECT_FALSE(tables.note_painted("c1", {"allow"}, painted + 5s));
  // Had the report at 5 s replaced the first time, 600 ms would lie before it and the answer would
  // be false.
  EXPECT_TRUE(tables.shown_for("c1", 500ms, painted + 600ms));
}

}  // namespace
}  // namespace tamboa::cards
