/*
 * Checks how raw question objects become cards: texts are trimmed, unusable entries dropped and
 * options limited to nine. One test builds its input in code to reach the limit, the other parses
 * a list of malformed entries.
 */
#include "adapters/live/question_card.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tamboa {
namespace {

using json_text::Json;

std::vector<Json> list(const char* text) {
  // Text that does not parse becomes an empty list, so a typo in a test body shows up as missing
  // cards.
  const auto value = json_text::parse(text).value_or(Json::array());
  return std::vector<Json>(value.begin(), value.end());
}

TEST(QuestionCard, KeepsNineUsableOptions) {
  Json options = Json::array();
  // The blank label comes first to prove that it takes none of the nine places: 13 options go in,
  // 12 are usable, and o1 to o9 remain.
  options.push_back({{"label", "  "}, {"description", "blank label"}});
  for (int i = 1; i <= 12; ++i) options.push_back({{"label", "o" + std::to_string(i)}});
  const auto cards = live::question_card({Json{{"question", " Pick? "}, {"options", options}}});
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].prompt, "Pick?");
  ASSERT_EQ(cards[0].options.size(), 9u);
  EXPECT_EQ(cards[0].options.front(), (CardOption{"o1", ""}));
  EXPECT_EQ(cards[0].options.back(), (CardOption{"o9", ""}));
}

TEST(QuestionCard, SkipsUnusableQuestionsAndOptions) {
  const auto cards = live::question_card(list(R"([
    "not an object",
    {"question":"  "},
    {"question":7},
    {"question":"A?","options":[
      {"label":" Yes ","description":" go ahead "},
      {"label":"No","description":5},
      "plain",
      {"description":"no label"},
      {"label":3}
    ]},
    {"question":"B?","options":{"label":"x"}},
    {"question":"C?"}
  ])"));
  // A bad description only empties that field, and options that are not an array leave the
  // question without choices; neither drops the entry around it.
  const std::vector<CardQuestion> expected{
      {"A?", {{"Yes", "go ahead"}, {"No", ""}}},
      {"B?", {}},
      {"C?", {}},
  };
  EXPECT_EQ(cards, expected);
  EXPECT_EQ(live::copy_options(expected[0].options), expected[0].options);
}

}  // namespace
}  // namespace tamboa
