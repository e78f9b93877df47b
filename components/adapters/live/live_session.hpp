#pragma once
// One row of the live session list and its JSON form as the page gets it.
#include "adapters/live/session_background.hpp"
#include "adapters/live/session_cue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::live {

struct LiveSession {
  std::string id;
  std::string agent;  // canonical agent key
  std::string project;
  std::string title;  // at most 60 characters
  std::string prompt;
  std::string state;  // a state word
  std::string detail;
  std::optional<std::string> model;
  std::uint64_t updated_at = 0;     // Unix seconds
  std::uint64_t updated_at_ms = 0;  // Unix milliseconds
  std::uint32_t helpers = 0;
  std::uint32_t tasks_done = 0;
  std::uint32_t tasks_total = 0;
  std::uint32_t files = 0;
  std::uint32_t commands = 0;
  std::string resume_command;
  std::optional<SessionBackground> background;
  std::optional<SessionCue> cue;
  std::string surface;
  bool handback = false;

  // Field by field, texts by bytes: the merge's no-change test.
  bool operator==(const LiveSession&) const = default;
};

// Retention: rows that fell silent too long for their state leave the list.
bool session_is_fresh(std::uint64_t now, const LiveSession& row);

// The {n} of a restart row "restart:{agent}:{n}"; none for any other row.
std::optional<std::uint32_t> restart_row_number(const LiveSession& row);

// A restart row of that agent.
bool is_restart_row_of(const LiveSession& row, std::string_view agent);

// Removes the restart rows of one agent; true when any was removed.
bool drop_restart_rows(std::vector<LiveSession>& list, std::string_view agent);

}  // namespace tamboa::live

namespace tamboa::sessions {

// Fixed key order; zero counters, empty texts and clear flags are left out
// where the page expects them to be.
std::string serialize_session(const live::LiveSession& row);
std::string serialize_background(const live::SessionBackground& background);
std::string serialize_cue(const live::SessionCue& cue);

// The list form: the rows in list order as one compact array, "[]" for none.
std::string serialize_sessions(const std::vector<live::LiveSession>& rows);

}  // namespace tamboa::sessions
