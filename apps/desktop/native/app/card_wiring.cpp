/*
 * Allocates the card record, fills its callbacks and sets app.card last, so the pointer never
 * leads to a half-filled record; without a runtime app.card stays as it was.
 */
#include "desktop/native/app/card_wiring.hpp"

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "desktop/native/stats/card_record.hpp"
#include "platform/open_uri.hpp"

namespace tamboa::app {

void make_card_record(AppHandle& app) {
  if (app.runtime == nullptr) return;
  auto* record = new card::CardRecord();
  record->blocking = app.runtime->blocking_executor();
  record->sites = card::built_in_sites();
  record->config_dir = [] { return diag::config_dir(); };
  record->open_uri = [](const std::string& uri) { return platform::open_uri(uri); };
  // Keeps its own copy of the handle, taken before app.card is set. The window is looked up inside
  // the main-thread job, since it may be gone by the time that runs.
  record->show_window = [app]() mutable {
    app.loop.run_on_main([app]() mutable {
      const std::string_view label = app_config::window_label::card;
      if (app.windows != nullptr && app.windows->exists(label)) windows::show_window(app, label);
    });
  };
  record->start_pet_sender = [](const std::filesystem::path& config) { pet_events::start_sender(config); };
  app.card = record;
}

}  // namespace tamboa::app
