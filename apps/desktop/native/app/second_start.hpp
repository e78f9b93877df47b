#pragma once
// The running copy's side of a second start.
#include "desktop/native/app/app_handle.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tamboa::app {

inline constexpr std::string_view second_start_line = "second start: showing the running copy";

// On the main thread: logs the window diagnostic line (within the shared
// budget) and opens the settings window. The second copy's arguments and
// working folder are not used.
void single_instance_callback(AppHandle& app, const std::vector<std::string>& args, const std::string& working_folder);

namespace seams {

// Stands in for settings::open_settings_at until the settings subsystem
// brings it: shows the settings window, without the section.
void open_settings_at(AppHandle& app, const std::optional<std::string>& section);

}  // namespace seams

}  // namespace tamboa::app
