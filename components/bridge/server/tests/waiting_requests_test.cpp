/*
 * Tests how requests waiting in a PendingBook are settled: resolve_in applies a reply, release_in
 * lets one request go, and hand_back_in cancels what is left. Each test moves entries into the
 * book and keeps the matching receivers, from which it reads what the routes were told. A settled
 * entry leaves the book, while a reply that does not fit changes nothing and can be followed by
 * one that does.
 */
#include "bridge/server/waiting_requests.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/asio/io_context.hpp>

#include "bridge_fixture.hpp"

namespace tamboa::server {
namespace {

// The slots need an executor; nothing here waits on one, so it never runs.
boost::asio::io_context& io() {
  // Created on first use and kept until the program exits, so it outlives the slots that the tests
  // build on its executor.
  static boost::asio::io_context context;
  return context;
}

// Splits one request in two: entry is moved into the book, while route stays with the test to read
// the outcome.
struct Waiting {
  Pending entry;
  ResolutionReceiver route;
};

// The tests below rely on the entry's session id being "s-" followed by its id, so two requests
// belong to different sessions unless a test changes that.
Waiting waiting(std::string id, std::string project = "c:\\work\\app", std::string agent = "Codex") {
  auto [sender, receiver] = reply_slot(io().get_executor());
  Pending p = testing::waiting_entry(std::move(id), std::move(sender));
  p.agent_label = std::move(agent);
  p.project = std::move(project);
  return {std::move(p), std::move(receiver)};
}

std::optional<Resolution> taken(ResolutionReceiver& r) { return r.try_take(); }

TEST(Resolver, DenyCarriesItsMessageAndAnswersJoinedRoutesToo) {
  PendingBook book;
  auto a = waiting("req_a");
  auto [joined_sender, joined_route] = reply_slot(io().get_executor());
  // A second route waiting on the same request. It needs its own send before the entry is erased;
  // a sender merely destroyed with the entry would read as Cancelled.
  a.entry.joined.push_back(std::move(joined_sender));
  book.pending.push_back(std::move(a.entry));
  EXPECT_EQ(resolve_in(book, "req_a", reply::Deny{"not now"}), std::nullopt);
  EXPECT_TRUE(book.pending.empty());
  for (auto* route : {&a.route, &joined_route}) {
    const auto got = taken(*route);
    ASSERT_TRUE(got && std::holds_alternative<resolution::Deny>(*got));
    EXPECT_EQ(std::get<resolution::Deny>(*got).message, "not now");
  }
  // The first reply removed the entry, so a second one for the same id finds nothing to decide.
  EXPECT_EQ(resolve_in(book, "req_a", reply::Allow{}), DecideError::no_longer_waiting);
}

TEST(Resolver, RepliesThatDoNotFitLeaveTheCardWaiting) {
  PendingBook book;
  auto question = waiting("req_q");
  question.entry.can_answer = true;
  question.entry.kind = "question";
  question.entry.prompt = "Which?";
  auto safe = waiting("req_s");
  safe.entry.safety = true;
  book.pending.push_back(std::move(question.entry));
  book.pending.push_back(std::move(safe.entry));
  // An answer that is blank once trimmed counts as no answer.
  EXPECT_EQ(resolve_in(book, "req_q", reply::Answer{"  ", {"x"}}), DecideError::mismatch);
  EXPECT_EQ(resolve_in(book, "req_q", reply::Allow{}), DecideError::mismatch);
  // A safety card cannot be allowed for a whole session; it has to be decided by itself.
  EXPECT_EQ(resolve_in(book, "req_s", reply::AllowSession{}), DecideError::mismatch);
  // Ids are compared with regard to case: req_s is waiting, REQ_S is not.
  EXPECT_EQ(resolve_in(book, "REQ_S", reply::Allow{}), DecideError::no_longer_waiting);
  EXPECT_EQ(book.pending.size(), 2u);
  EXPECT_EQ(decide_error_text(DecideError::mismatch), "that decision does not match this card");
  // The earlier refusals left the card usable. The answer is trimmed from " B " to "B", and the
  // question sent with it comes from the entry's prompt.
  EXPECT_EQ(resolve_in(book, "req_q", reply::Answer{" B ", {"B"}}), std::nullopt);
  const auto got = taken(question.route);
  ASSERT_TRUE(got && std::holds_alternative<resolution::Answer>(*got));
  EXPECT_EQ(std::get<resolution::Answer>(*got).answer, "B");
  EXPECT_EQ(std::get<resolution::Answer>(*got).question, "Which?");
}

TEST(Resolver, AllowForTheSessionTakesTheSameSessionsPlainRequestsInTheProject) {
  PendingBook book;
  auto main = waiting("req_main");
  std::vector<Waiting> others;
  others.push_back(waiting("req_sub", "c:\\work\\app\\sub"));
  // "app2" shares the text "app" with the project but is a sibling folder, so it must not count as
  // lying inside.
  others.push_back(waiting("req_sibling_folder", "c:\\work\\app2"));
  others.push_back(waiting("req_other_session", "c:\\work\\app"));
  others.push_back(waiting("req_other_agent", "c:\\work\\app", "Gemini CLI"));
  others.push_back(waiting("req_question", "c:\\work\\app"));
  others.back().entry.can_answer = true;
  others.push_back(waiting("req_safety", "c:\\work\\app"));
  others.back().entry.safety = true;
  others.push_back(waiting("req_plan", "c:\\work\\app"));
  others.back().entry.kind = "plan";
  // All but req_other_session share the answered session: each one kept is
  // kept for one reason alone.
  for (auto& o : others) {
    if (o.entry.id != "req_other_session") o.entry.session_id = "s-req_main";
  }
  book.pending.push_back(std::move(main.entry));
  for (auto& o : others) book.pending.push_back(std::move(o.entry));
  EXPECT_EQ(resolve_in(book, "req_main", reply::AllowSession{}), std::nullopt);
  ASSERT_TRUE(taken(main.route));
  EXPECT_TRUE(taken(others[0].route).has_value()) << "inside the project";
  // Index 0 was answered above. For the rest an empty result means still waiting, since their
  // senders are alive in the book.
  for (std::size_t i = 1; i < others.size(); ++i) EXPECT_FALSE(taken(others[i].route)) << i;
  // Eight requests went in; req_main and req_sub are settled, so six of the seven others remain.
  ASSERT_EQ(book.pending.size(), others.size() - 1);
  EXPECT_EQ(book.pending[0].id, "req_sibling_folder");
  ASSERT_FALSE(book.session_rules.empty());
  // The reply also leaves rules in the book, tied to the session that was answered and to no
  // other.
  for (const auto& rule : book.session_rules) EXPECT_EQ(rule.session_id, "s-req_main");
}

TEST(Resolver, AllowForTheSessionWithoutAProjectAllowsOnlyItself) {
  PendingBook book;
  auto a = waiting("req_a", "");
  auto b = waiting("req_b", "");
  book.pending.push_back(std::move(a.entry));
  book.pending.push_back(std::move(b.entry));
  EXPECT_EQ(resolve_in(book, "req_a", reply::AllowSession{}), std::nullopt);
  // Nothing was sent to req_b, and its sender still sits in the book, so its route reads as empty
  // and not as cancelled.
  EXPECT_FALSE(taken(b.route));
  EXPECT_EQ(book.pending.size(), 1u);
}

TEST(Release, AnswersReleasedOnceAndHandsBackCancelsAll) {
  PendingBook book;
  auto a = waiting("req_a");
  auto b = waiting("req_b");
  book.pending.push_back(std::move(a.entry));
  book.pending.push_back(std::move(b.entry));
  // A release returns the session id of the request it settled, and nullopt once that request has
  // gone.
  EXPECT_EQ(release_in(book, "req_a"), "s-req_a");
  EXPECT_EQ(release_in(book, "req_a"), std::nullopt);
  const auto released = taken(a.route);
  ASSERT_TRUE(released && std::holds_alternative<resolution::Released>(*released));
  // Only req_b is left to cancel. The result says whether anything was waiting, so the second call
  // on the empty book gives false.
  EXPECT_TRUE(hand_back_in(book));
  EXPECT_FALSE(hand_back_in(book));
  const auto cancelled = taken(b.route);
  ASSERT_TRUE(cancelled && std::holds_alternative<resolution::Cancelled>(*cancelled));
}

}  // namespace
}  // namespace tamboa::server
