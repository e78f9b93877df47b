#pragma once
// The settings pages' commands, as rows of the one command model: saving
// and reading the settings, the settings window's section, the tray's
// language, the two preview switches, feedback, diagnostics and the logs
// folder.
#include "desktop/native/ipc/command.hpp"
#include "desktop/native/settings/settings_host.hpp"

#include <span>

namespace tamboa::settings {

std::span<const ipc::Command<SettingsHost>> settings_commands();

}  // namespace tamboa::settings
