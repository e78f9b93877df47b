#pragma once
// The --claude-statusline mode: the desktop program started by Claude Code
// as its status-line command, before any window or runtime exists. It meets
// the running program only through claude-usage.json.
#include <cstddef>
#include <string>
#include <string_view>

namespace tamboa::usage {

// More input than this is left unread.
inline constexpr std::size_t statusline_input_limit = 2u << 20;

struct StatuslineRun {
  std::string line;     // what is printed, without the line feed
  bool logged = false;  // the marker changed and a hooks.log line was queued
};

// Everything the mode does with one input except reading and printing:
// stores the rate limits, keeps the yes/no marker and logs its change.
// Never fails: every write error is passed over.
StatuslineRun statusline_run(std::string_view input);

// Standard input in, one status line out. The entry exits 0 after it.
void statusline_mode();

}  // namespace tamboa::usage
