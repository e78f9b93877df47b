#include "desktop/native/app/second_start.hpp"

#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app_config/window_label.hpp"

#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"

namespace tamboa::app {

void single_instance_callback(AppHandle& app, const std::vector<std::string>&, const std::string&) {
  if (diag::take_window_log_line()) diag::window_log_line(second_start_line);
  seams::open_settings_at(app, std::nullopt);
}

namespace seams {

// The section and the page reload come with the settings window's issue.
void open_settings_at(AppHandle& app, const std::optional<std::string>&) { windows::show_window(app, app_config::window_label::settings); }

}  // namespace seams

}  // namespace tamboa::app
