#pragma once
// The --claude-statusline mode: the desktop program started by Claude Code
// as its status-line command, before any window or runtime exists.
namespace tamboa::usage {

// The entry ignores its result and exits 0.
void statusline_mode();

}  // namespace tamboa::usage
