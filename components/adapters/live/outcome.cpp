#include "adapters/live/outcome.hpp"

#include "adapters/live/text_shapers.hpp"
#include "adapters/text.hpp"

#include <algorithm>

namespace tamboa::live {

std::string outcome_code(std::string_view text) {
  constexpr std::string_view unknown = "ignored-unknown";
  constexpr std::string_view card = "card ";
  text = text::trim(text);
  // Tested first so "ignored-unknown..." never reads as a fixed word.
  if (text.starts_with(unknown)) return std::string(unknown) + " " + log_token(text.substr(unknown.size()));
  if (std::find(std::begin(outcome_words), std::end(outcome_words), text) != std::end(outcome_words)) {
    return std::string(text);
  }
  if (text.starts_with(card)) return std::string(card) + log_token(text.substr(card.size()));
  return "none";
}

}  // namespace tamboa::live
