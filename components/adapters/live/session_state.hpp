#pragma once
// The state words a session row can hold and what each means for the list:
// how long a silent row is kept and whether the agent counts as busy.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamboa::live {

// Rows the desktop adds to offer restarting an agent; they never age out.
inline constexpr std::string_view restart_state = "restartToLink";

struct SessionStateRow {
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
    {"thinking", default_retention, true, true},
    {"running", default_retention, true, true},
    {"reading", default_retention, true, true},
    {"writing", default_retention, true, true},
    {"waiting", default_retention, true, true},
    {"question", default_retention, true, false},
    {"compacting", default_retention, true, true},
    {"done", finished_retention, false, false},
    {"stopped", finished_retention, false, false},
    {"error", finished_retention, false, false},
    {"limit", finished_retention, false, false},
    {"blocked", default_retention, false, false},
    {"idle", default_retention, false, false},
    {"quiet", default_retention, false, false},
    {restart_state, std::nullopt, false, false},
};

// Unknown words are kept like "blocked": 1800 s, not busy.
const SessionStateRow& session_state(std::string_view word);

bool is_busy_state(std::string_view word);

}  // namespace tamboa::live
