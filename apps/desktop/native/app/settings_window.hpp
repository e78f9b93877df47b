#pragma once
// Opening the settings window, at a section or at the one its page chooses
// (the tray passes "Feedback" and "Agents"; a second start passes none).
#include "desktop/native/app/app_handle.hpp"

#include <optional>
#include <string>

namespace tamboa::settings {

void open_settings_at(app::AppHandle& app, const std::optional<std::string>& section);

}  // namespace tamboa::settings
