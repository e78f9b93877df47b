/*
 * Gives the settings commands their way to the tray, the Dorvel window and the settings window,
 * and makes the record that holds those callbacks. Each callback keeps its own copy of the
 * application handle, so whatever it reaches must be set before the callbacks are built.
 */
#include "desktop/native/app/settings_wiring.hpp"

#include "desktop/native/app/window_helpers.hpp"

#include "desktop/native/app/settings_window.hpp"
#include "desktop/native/app/tray.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/settings/load.hpp"
#include "platform/open_uri.hpp"

#include <memory>

namespace tamboa::settings {

void replace_dorvel_after_save(app::AppHandle& app) {
  if (app.dorvel == nullptr || app.windows == nullptr) return;
  // A window not yet revealed is left alone, so saving settings does not place it early.
  if (!app.dorvel->record.revealed.load() || !app.windows->exists(place::main_dorvel_label)) return;
  const dorvel::Bounds bounds = app.dorvel->record.current_bounds.get();
  // Loaded afresh to pick up the save: "floating" passes true to the placement, any other style
  // false.
  const UiSettings loaded = load_ui_settings();
  place::place_dorvel(*app.dorvel, place::main_dorvel_label, bounds.width, bounds.height,
                      loaded.style == "floating");
}

}  // namespace tamboa::settings

namespace tamboa::app {

settings::SettingsSeams settings_seams(AppHandle app) {
  settings::SettingsSeams seams;
  seams.rebuild_tray = [app]() mutable { tray::rebuild(app); };
  seams.store_display_mode = [app](const std::string& mode, const std::string& id) {
    if (app.dorvel != nullptr) dorvel::store_display_mode(*app.dorvel, mode, id);
  };
  seams.emit_to_dorvel_windows = [app](std::string_view event, const std::string& payload) {
    windows::emit_to_all_dorvel_windows(app, event, payload);
  };
  seams.replace_dorvel_after_save = [app] {
    // Placement belongs to the main thread, so a save made elsewhere only queues it.
    app.loop.run_on_main([app]() mutable { settings::replace_dorvel_after_save(app); });
  };
  seams.open_settings_at = [app](const std::optional<std::string>& section) mutable {
    settings::open_settings_at(app, section);
  };
  seams.open_folder = [](const std::filesystem::path& folder) { return platform::open_folder(folder.string()); };
  return seams;
}

void make_settings(AppHandle& app) {
  if (app.runtime == nullptr) return;
  auto* host = new settings::SettingsHost{app.state.running_bridge, app.runtime->blocking_executor()};
  // Set before the seams are filled, since they copy the handle: with the order reversed, opening
  // settings through a seam would find no record and could not store the section.
  app.settings = host;
  host->seams = settings_seams(app);
}

}  // namespace tamboa::app
