#pragma once
// Which terminal each agent session runs in, kept in term-sessions.json so
// the desktop program can jump back to it later.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace tamboa::jump {

inline constexpr std::size_t max_sessions = 40;
inline constexpr std::string_view sessions_file = "term-sessions.json";

struct RecordOptions {
  // How long a run waits for other runs' rewrites of the file: long enough
  // for a burst of a dozen or more hooks to queue up (250 ms lost entries
  // to it), short enough that a stuck holder delays a reply by a second.
  std::chrono::milliseconds lock_wait{1000};
  // Told when a malformed file is moved aside; may be null.
  void (*note)(std::string_view line) = nullptr;
};

// The terminal identity variables of this process that carry a usable value.
nlohmann::json caller_terminal_env();

// A value counts when, trimmed, it has 1 to 128 characters and no NUL, LF or CR.
bool usable_terminal_value(std::string_view value);

// Moves or adds the (agent, session) entry at the end; never fails.
void record_terminal_session(const std::string& config_dir, std::string_view agent_id,
                             std::string_view session_id, const nlohmann::json& term,
                             const RecordOptions& options = {});

}  // namespace tamboa::jump
