#pragma once
// The state words a session row can hold and what each means for the list:
// how long a silent row is kept and whether the agent counts as busy.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamboa::live {

enum class SessionState : std::uint8_t {
  thinking, running, reading, writing, waiting, question, compacting,
  done, stopped, error, limit, blocked, idle, quiet,
  restart_to_link,  // rows the desktop adds to offer restarting an agent
};

struct SessionStateRow {
  SessionState state;
  std::string_view word;
  // Seconds a row in this state is kept after its last update; none: forever.
  std::optional<std::uint64_t> retention;
  bool busy;
  // An idle notice turns a row in this state to "stopped".
  bool stoppable;
};

inline constexpr std::uint64_t finished_retention = 600;
inline constexpr std::uint64_t default_retention = 1800;

inline constexpr SessionStateRow session_states[] = {
    {SessionState::thinking, "thinking", default_retention, true, true},
    {SessionState::running, "running", default_retention, true, true},
    {SessionState::reading, "reading", default_retention, true, true},
    {SessionState::writing, "writing", default_retention, true, true},
    {SessionState::waiting, "waiting", default_retention, true, true},
    {SessionState::question, "question", default_retention, true, false},
    {SessionState::compacting, "compacting", default_retention, true, true},
    {SessionState::done, "done", finished_retention, false, false},
    {SessionState::stopped, "stopped", finished_retention, false, false},
    {SessionState::error, "error", finished_retention, false, false},
    {SessionState::limit, "limit", finished_retention, false, false},
    {SessionState::blocked, "blocked", default_retention, false, false},
    {SessionState::idle, "idle", default_retention, false, false},
    {SessionState::quiet, "quiet", default_retention, false, false},
    {SessionState::restart_to_link, "restartToLink", std::nullopt, false, false},
};

// A state is the index of its row.
inline constexpr bool session_states_in_order = [] {
  for (std::size_t i = 0; i < std::size(session_states); ++i) {
    if (static_cast<std::size_t>(session_states[i].state) != i) return false;
  }
  return std::size(session_states) == static_cast<std::size_t>(SessionState::restart_to_link) + 1;
}();
static_assert(session_states_in_order);

constexpr const SessionStateRow& state_row(SessionState state) {
  return session_states[static_cast<std::size_t>(state)];
}

constexpr std::string_view state_word(SessionState state) { return state_row(state).word; }

// Exact bytes; none for a word the table does not hold.
std::optional<SessionState> state_from_word(std::string_view word);

// Unknown words are kept like "blocked": 1800 s, not busy.
const SessionStateRow& session_state(std::string_view word);

bool is_busy_state(std::string_view word);

}  // namespace tamboa::live
