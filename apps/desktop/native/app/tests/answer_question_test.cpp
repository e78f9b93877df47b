/*
 * Checks how an answer to a waiting question card reaches the hook that asked, and when it is
 * refused. Each test adds cards, keeps their receiving ends, sends answers through the fixture and
 * looks at what arrived. A nullopt result means the answer was taken; a text is the reason for
 * refusing it. The bridge must run and its page be alive before answers are accepted.
 */
#include "desktop/native/cards/answer_question.hpp"

#include "desktop/native/cards/card_forwarder.hpp"
#include "road_fixture.hpp"

namespace tamboa::app::app_test {
namespace {

TEST(FinalAnswerText, TextFirstThenTheAnswersJoined) {
  using Answers = std::vector<std::string>;
  struct Case {
    std::string text;
    Answers answers;
    std::string final_text;
  };
  // Text that is not blank after trimming wins and the answers are ignored. Otherwise each answer
  // is trimmed, blank ones are dropped and the rest joined by line breaks: " A ", "" and "B" give
  // "A\nB".
  const std::vector<Case> cases = {
      {"  yes ", {"ignored"}, "yes"},
      {"", {" A ", "", "B"}, "A\nB"},
      {" \n", {"  ", ""}, ""},
      {"", {}, ""},
      {"a\nb", {}, "a\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(cards::final_answer_text(c.text, c.answers), c.final_text) << c.text;
}

class AnswerQuestion : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    start_bridge();
    page_alive();
  }

  // The card holds two questions, one with an option and one without, so a list of answers has
  // more than one place to go.
  server::ResolutionReceiver add_question(std::string id, std::string agent) {
    Pending entry = waiting_entry(id, server::reply_slot(rt.executor()).first);
    entry.tool_name = "AskUserQuestion";
    entry.agent_label = std::move(agent);
    entry.kind = "question";
    entry.prompt = "Which one?";
    entry.questions = {{"Which one?", {{"A", ""}}}, {"And?", {}}};
    entry.can_answer = true;
    return add_waiting(std::move(entry));
  }

  std::optional<std::string> answer(std::string id, std::string text, std::vector<std::string> answers = {}) {
    return run(cards::answer_question(road, std::move(id), std::move(text), std::move(answers)));
  }
};

TEST_F(AnswerQuestion, OneTextOrOneAnswerPerQuestionReachesTheHook) {
  auto grok = add_question("req_grok", "Grok");
  auto copilot = add_question("req_copilot", "Copilot");
  EXPECT_EQ(answer("req_grok", "  yes "), std::nullopt);
  EXPECT_EQ(answer("req_copilot", "", {" A ", "", "B"}), std::nullopt);
  const auto first = grok.try_take();
  ASSERT_TRUE(first);
  const auto* one = std::get_if<resolution::Answer>(&*first);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->answer, "yes");
  EXPECT_TRUE(one->answers.empty());
  const auto second = copilot.try_take();
  ASSERT_TRUE(second);
  const auto* several = std::get_if<resolution::Answer>(&*second);
  ASSERT_TRUE(several);
  EXPECT_EQ(several->answer, "A\nB");
  EXPECT_EQ(several->answers, (std::vector<std::string>{" A ", "", "B"})) << "passed on as the page sent them";
  EXPECT_TRUE(shell.emitted.empty()) << "answers emit no event";
}

TEST_F(AnswerQuestion, RefusalsAndThePetRecord) {
  auto asked = add_question("req_q", "Grok");
  auto plain = add_waiting("req_plain");
  // Time-stamped by the forwarder, as every real card is.
  forward();
  EXPECT_EQ(answer("req_q", " ", {" ", ""}), "Type an answer first.");
  EXPECT_EQ(answer("req_plain", "yes"), "that decision does not match this card");
  EXPECT_EQ(answer("req_none", "yes"), "that request is no longer waiting");
  // A refusal sends nothing and leaves the card waiting, which is why req_q can still be answered
  // below. An accepted answer uses the card up, so a repeat is refused.
  EXPECT_FALSE(asked.try_take());
  EXPECT_FALSE(plain.try_take());
  EXPECT_TRUE(shell.answered.empty());

  EXPECT_EQ(answer("req_q", "B"), std::nullopt);
  ASSERT_EQ(shell.answered.size(), 1u);
  EXPECT_EQ(shell.answered[0].first, "req_q");
  EXPECT_EQ(answer("req_q", "B"), "that request is no longer waiting");
  EXPECT_EQ(shell.answered.size(), 1u);

  // req_plain is still waiting, so these refusals come from the page and then from the emptied
  // bridge slot, not from the card.
  run(server::set_page_alive(*bridge, false));
  EXPECT_EQ(answer("req_plain", "x"), "the dorvel is not accepting decisions");
  run([](AppState& s) -> runtime::Task<void> {
    auto slot = co_await s.running_bridge.lock();
    slot->reset();
  }(state));
  EXPECT_EQ(answer("req_plain", "x"), "Tam Boa isn't ready yet.");
}

}  // namespace
}  // namespace tamboa::app::app_test
