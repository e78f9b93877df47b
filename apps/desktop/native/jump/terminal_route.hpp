#pragma once
// Driving the recorded terminal through its multiplexer's own tool: which
// tool, the argument vectors, and running them each within a limit.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/native/jump/terminal_entry.hpp"

namespace tamboa::jump {

struct TerminalCase {
  std::string host;  // what the answer names
  // Each a program's bare name and its arguments, run in this order.
  std::vector<std::vector<std::string>> commands;
  bool operator==(const TerminalCase&) const = default;
};

// The first of tmux, WezTerm, kitty, Zellij and iTerm whose identifiers
// are usable; none when no case applies.
std::optional<TerminalCase> choose_case(const TerminalIds& ids);

// The script that selects the iTerm session `id`.
std::string iterm_script(std::string_view id);

struct ToolOptions {
  // Each tool's time; then it is killed and the window search follows.
  std::chrono::milliseconds limit{3000};
  // The folders the tools are looked up in; none: the PATH of the
  // environment.
  std::optional<std::string> path;
};

// True when every command started and exited with 0; the first that
// cannot be found, fails or runs out of time ends the run.
bool run_case(const TerminalCase& chosen, const ToolOptions& options);

}  // namespace tamboa::jump
