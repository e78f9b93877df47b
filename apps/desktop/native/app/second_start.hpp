#pragma once
// The running copy's side of a second start.
#include "desktop/native/app/app_handle.hpp"

#include <string>
#include <vector>

namespace tamboa::app {

inline constexpr std::string_view second_start_line = "second start: showing the running copy";

// On the main thread: logs the window diagnostic line (within the shared
// budget) and opens the settings window. The second copy's arguments and
// working folder are not used.
void single_instance_callback(AppHandle& app, const std::vector<std::string>& args, const std::string& working_folder);

}  // namespace tamboa::app
