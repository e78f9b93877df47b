#pragma once
// The window shell's own page commands ("shell:…": event sending, window
// queries and the settings page's window controls), each checked against
// the permission grants by the calling window's label first.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/ipc/answer.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace tamboa::ipc {

inline constexpr std::string_view shell_command_prefix = "shell:";

// Main thread. A command that no grant gives the window is refused with
// "Command <name> not allowed by ACL" and does nothing.
Answer run_shell_command(app::AppHandle& app, std::string_view label, std::string_view name,
                         const nlohmann::json& args);

}  // namespace tamboa::ipc
