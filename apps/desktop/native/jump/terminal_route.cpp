/*
 * Turns the identifiers recorded for a terminal into commands for that terminal's own tool, then
 * runs them. choose_case tries the tools in a fixed order and returns argument vectors, with no
 * shell in between; run_case resolves each program and stops at the first command that fails. An
 * identifier is placed in a command or in the iTerm script only after usable_identifier accepts
 * it.
 */
#include "desktop/native/jump/terminal_route.hpp"

#include <cstdlib>

#include "platform/child_process.hpp"

namespace tamboa::jump {
namespace {

// What a tool prints is not read.
constexpr std::size_t output_limit = 4096;

// An identifier that fails the check counts as absent, so choose_case goes on to the next tool
// instead of giving up.
std::optional<std::string> usable(const std::optional<std::string>& id) {
  if (id && usable_identifier(*id)) return id;
  return std::nullopt;
}

}  // namespace

// The id goes between the script's quotes unescaped, so a caller has to check it first, as
// choose_case does.
std::string iterm_script(std::string_view id) {
  const std::string u(id);
  return "tell application \"iTerm2\"\n"
         "repeat with w in windows\n"
         "repeat with t in tabs of w\n"
         "repeat with s in sessions of t\n"
         "if unique id of s is \"" + u + "\" then\n"
         "select w\n"
         "select t\n"
         "select s\n"
         "end if\n"
         "end repeat\n"
         "end repeat\n"
         "end repeat\n"
         "end tell\n";
}

std::optional<TerminalCase> choose_case(const TerminalIds& ids) {
  if (const auto p = usable(ids.tmux_pane)) {
    // Selecting a pane does not make its window the current one, so the window is selected first.
    return TerminalCase{"tmux", {{"tmux", "select-window", "-t", *p}, {"tmux", "select-pane", "-t", *p}}};
  }
  if (const auto p = usable(ids.wezterm_pane)) {
    return TerminalCase{"WezTerm", {{"wezterm", "cli", "activate-pane", "--pane-id", *p}}};
  }
  // Only a local socket: a kitty listening on TCP would take commands from
  // whoever reaches that port.
  const auto w = usable(ids.kitty_window_id);
  const auto l = usable(ids.kitty_listen_on);
  if (w && l && l->starts_with("unix:")) {
    return TerminalCase{"Kitty", {{"kitty", "@", "--to", *l, "focus-window", "--match", "id:" + *w}}};
  }
  if (const auto p = usable(ids.zellij_pane_id)) {
    return TerminalCase{"Zellij", {{"zellij", "action", "focus-pane-id", "terminal_" + *p}}};
  }
  if (ids.iterm_session_id) {
    const auto colon = ids.iterm_session_id->rfind(':');
    // "w0t1p0:ABCD-12" gives "ABCD-12"; a value ending in a colon gives an empty id, which is
    // refused below.
    const std::string u = colon == std::string::npos ? *ids.iterm_session_id : ids.iterm_session_id->substr(colon + 1);
    if (usable_identifier(u)) return TerminalCase{"iTerm2", {{"osascript", "-e", iterm_script(u)}}};
  }
  return std::nullopt;
}

bool run_case(const TerminalCase& chosen, const ToolOptions& options) {
  for (const auto& command : chosen.commands) {
    if (command.empty()) return false;
    std::optional<std::string> program;
    if (options.path) {
      program = platform::find_in_path(*options.path, command.front());
    } else {
      program = platform::find_program(command.front());
    }
    if (!program) return false;
    platform::ChildSpec spec;
    spec.argv = command;
    spec.argv.front() = *program;
    const auto result = platform::run_to_end(spec, options.limit, output_limit);
    // Commands that already succeeded are not undone.
    if (!result.started || result.timed_out || result.exit_code != 0) return false;
  }
  return true;
}

}  // namespace tamboa::jump
