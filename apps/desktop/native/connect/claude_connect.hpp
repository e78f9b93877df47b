#pragma once
// Claude Code's settings file through the installer: the preview the pages
// show and the apply of exactly that preview. Blocking file work; the
// readiness test and the bridge notice are the commands' own.
#include <string_view>

#include "desktop/native/connect/connection.hpp"
#include "desktop/native/connect/user_hooks.hpp"

namespace tamboa::connect {

BodyResult claude_preview_blocking(const ConnectOptions& options);

// Sends write, and verify once the file holds the entries (a file that
// already held them counts); "Connected." as JSON.
BodyResult claude_apply_blocking(const Connection& connection, std::string_view diff_hash);

}  // namespace tamboa::connect
