#include "adapters/live/session_state.hpp"

namespace tamboa::live {

const SessionStateRow& session_state(std::string_view word) {
  static constexpr SessionStateRow unknown{"", default_retention, false, false};
  for (const auto& row : session_states) {
    if (row.word == word) return row;
  }
  return unknown;
}

bool is_busy_state(std::string_view word) { return session_state(word).busy; }

}  // namespace tamboa::live
