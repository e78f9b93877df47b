#include "desktop/native/app/settings_window.hpp"

#include "desktop/native/app/window_helpers.hpp"

namespace tamboa::settings {

// Shows the settings window; its page has no sections in this build, so
// the section is not kept.
void open_settings_at(app::AppHandle& app, const std::optional<std::string>&) {
  windows::show_window(app, "settings");
}

}  // namespace tamboa::settings
