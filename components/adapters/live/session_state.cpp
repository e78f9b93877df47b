/*
 * Looks state words up in the table by exact match; a word without a row borrows the "blocked"
 * row, so callers get a valid reference for any text.
 */
#include "adapters/live/session_state.hpp"

namespace tamboa::live {

std::optional<SessionState> state_from_word(std::string_view word) {
  for (const auto& row : session_states) {
    if (row.word == word) return row.state;
  }
  return std::nullopt;
}

const SessionStateRow& session_state(std::string_view word) {
  return state_row(state_from_word(word).value_or(SessionState::blocked));
}

bool is_busy_state(std::string_view word) { return session_state(word).busy; }

}  // namespace tamboa::live
