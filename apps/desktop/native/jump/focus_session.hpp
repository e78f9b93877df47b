#pragma once
// The jump itself: the recorded terminal first, else the window search and
// the focus; always an answer text in the user's language.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/native/jump/terminal_route.hpp"
#include "desktop/native/jump/window_pick.hpp"
#include "platform/shell/screen_shell.hpp"

namespace tamboa::jump {

struct JumpOptions {
  ToolOptions tools{};
  // How long the window manager has to make the picked window active.
  std::chrono::milliseconds focus_wait{1000};
  // Where term-sessions.json is; none: the configuration folder.
  std::optional<std::filesystem::path> config_dir;
  // The program name of a window's process; empty: from /proc.
  ExeOf exe_of;
};

// Blocks: runs tools and asks the display server. Any thread.
std::string focus_session_window(const JumpRequest& request, shell::TopWindows& windows,
                                 const JumpOptions& options = {});

}  // namespace tamboa::jump
