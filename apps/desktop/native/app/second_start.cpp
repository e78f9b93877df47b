/*
 * Answers a second start on the running copy; the shared budget can hold back the log line but not
 * the settings window, which opens with no section chosen.
 */
#include "desktop/native/app/second_start.hpp"

#include "desktop/native/app/settings_window.hpp"
#include "desktop/native/app_config/window_label.hpp"

#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"

namespace tamboa::app {

void single_instance_callback(AppHandle& app, const std::vector<std::string>&, const std::string&) {
  if (diag::take_window_log_line()) diag::window_log_line(second_start_line);
  settings::open_settings_at(app, std::nullopt);
}

}  // namespace tamboa::app
