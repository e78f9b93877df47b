/*
 * Opens the settings window by storing the wanted section, announcing it to the windows and then
 * showing the window. A window already visible with no section asked for is simply shown; a hidden
 * one first loses its ready mark, so its page has to report ready again.
 */
#include "desktop/native/app/settings_window.hpp"

#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/window_diagnostics.hpp"
#include "desktop/native/settings/settings_host.hpp"
#include "desktop/native/settings/settings_section.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::settings {
namespace {

constexpr std::string_view label = app_config::window_label::settings;

}  // namespace

void open_settings_at(app::AppHandle& app, const std::optional<std::string>& section) {
  // Stored before the window check, so the request is kept even when there is no window to show
  // yet.
  if (app.settings != nullptr) set_pending_section(app.settings->pending, section);
  if (app.windows == nullptr || !app.windows->exists(label)) return;
  const std::string title = app.settings != nullptr ? pending_section(app.settings->pending)
                                                    : canonical_section(section.value_or(""));
  app.windows->emit_all("settings-section", nlohmann::json(title).dump());
  if (app.dorvel != nullptr) pointer::enum_own_windows(*app.dorvel, "settings-open");
  const auto visible = app.windows->is_visible(label);
  if (visible.value_or(false) && !section) {
    windows::show_window(app, label);
    return;
  }
  // Shown again only once the page has read its section anew.
  if (!visible.value_or(false)) app.state.window_marks.unmark_page_ready(label);
  app.loop.run_on_main([app]() mutable {
    // Checked again when the closure runs, because the window may have gone or the pending show
    // may have been settled by then.
    if (app.windows != nullptr && app.windows->exists(label) && app.state.window_marks.is_show_pending(label)) {
      windows::bring_to_front(app, label, false);
    }
  });
  windows::show_window(app, label);
}

}  // namespace tamboa::settings
