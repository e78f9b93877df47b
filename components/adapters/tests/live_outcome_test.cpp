#include "adapters/live/outcome.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tamboa::live {
namespace {

// The fixed words are the table's fixed rows, in order, each its own word,
// and each comes back from a log line as it is, blanks around it or not.
TEST(LiveOutcome, EveryFixedWordComesBackAsItIs) {
  std::vector<std::string_view> fixed;
  for (const auto& row : outcome_rows) {
    if (row.fixed) fixed.push_back(row.word);
  }
  ASSERT_EQ(std::vector<std::string_view>(outcome_words.begin(), outcome_words.end()), fixed);
  EXPECT_EQ(std::set<std::string_view>(fixed.begin(), fixed.end()).size(), fixed.size());
  // Every outcome but the one that needs a token.
  EXPECT_EQ(fixed.size(), static_cast<std::size_t>(Outcome::ignored_unknown));
  for (const std::string_view word : outcome_words) {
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
