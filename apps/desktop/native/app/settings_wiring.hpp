#pragma once
// The settings commands' record with its seams filled from the window
// shell, the tray and the Dorvel window, and the one record the program
// keeps for as long as it runs.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/settings/settings_host.hpp"

#include <string_view>

namespace tamboa::settings {

// Main thread: places the Dorvel window again from the settings just saved,
// at the size of its last placement; only once it has been revealed.
void replace_dorvel_after_save(app::AppHandle& app);

}  // namespace tamboa::settings

namespace tamboa::app {

settings::SettingsSeams settings_seams(AppHandle app);

// Makes the record and sets `app.settings`; it lives until the process
// ends. Needs the runtime.
void make_settings(AppHandle& app);

}  // namespace tamboa::app
