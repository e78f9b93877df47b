#include "adapters/live/outcome.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamboa::live {
namespace {

TEST(LiveOutcome, EveryFixedWordComesBackAsItIs) {
  const std::string_view words[] = {
      "card",        "deny",         "none",          "allow",
      "timeout",     "released",     "lifecycle",     "hand_back",
      "fail_open",   "cancelled",    "app-closed",    "unreachable",
      "always-rule", "unauthorized", "dropped-empty", "always-rule-folder",
      "ignored-grok-compat", "ignored-cursor-compat",
  };
  EXPECT_EQ(std::size(outcome_words), std::size(words));
  for (const std::string_view word : words) {
    EXPECT_EQ(outcome_code(word), word);
    EXPECT_EQ(outcome_code(" \t" + std::string(word) + "\n"), word);
  }
}

TEST(LiveOutcome, EveryRowRoundTrips) {
  for (const auto& row : outcome_rows) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(outcome_word(row.outcome), row.word);
    EXPECT_EQ(outcome_from_word(row.word), row.outcome);
    // A word that needs a token never passes alone.
    EXPECT_EQ(outcome_code(row.word) == row.word, row.fixed);
  }
  for (const char* text : {"", "Allow", "card x", "ignored-unknown x", "ok"}) {
    EXPECT_EQ(outcome_from_word(text), std::nullopt) << text;
  }
}

TEST(LiveOutcome, PrefixesAndEverythingElse) {
  struct Row {
    const char* text;
    const char* code;
  };
  const Row rows[] = {
      {"  allow  ", "allow"},
      {"ignored-unknown", "ignored-unknown none"},
      {"ignored-unknown stop", "ignored-unknown stop"},
      {"ignored-unknownFoo", "ignored-unknown Foo"},
      {"ignored-unknown a/b", "ignored-unknown none"},
      {"card req_0123abcd", "card req_0123abcd"},
      {"card  spaced", "card spaced"},
      {"card a/b", "card none"},
      {"card ", "card"},  // trimmed to the fixed word
      {"cardx", "none"},
      {"Allow", "none"},
      {"allow once", "none"},
      {"", "none"},
      {"   ", "none"},
      {"always-rule-folder-x", "none"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(outcome_code(row.text), row.code);
  }
}

}  // namespace
}  // namespace tamboa::live
