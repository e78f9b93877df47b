/*
 * Maps between outcome words and their enum, and reduces free text to a form fit for a log line.
 * Both directions rest on the shared table in the header, so a new outcome is added there.
 */
#include "adapters/live/outcome.hpp"

#include "adapters/live/text_shapers.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace tamboa::live {

std::optional<Outcome> outcome_from_word(std::string_view word) {
  for (const auto& row : outcome_rows) {
    if (row.word == word) return row.outcome;
  }
  return std::nullopt;
}

std::string outcome_code(std::string_view text) {
  const std::string_view unknown = outcome_word(Outcome::ignored_unknown);
  const std::string card = std::string(outcome_word(Outcome::card)) + ' ';
  text = text::trim(text);
  // Tested first so "ignored-unknown..." never reads as a fixed word.
  if (text.starts_with(unknown)) return std::string(unknown) + " " + log_token(text.substr(unknown.size()));
  if (std::find(outcome_words.begin(), outcome_words.end(), text) != outcome_words.end()) {
    return std::string(text);
  }
  // A bare "card" has already matched as a fixed word. Here "card" must be followed by a space, so
  // "cards" falls through to "none".
  if (text.starts_with(card)) return card + log_token(text.substr(card.size()));
  return std::string(outcome_word(Outcome::none));
}

}  // namespace tamboa::live
