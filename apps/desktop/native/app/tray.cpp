/*
 * Builds the tray menu, replaces it on the main loop and carries out the row that was chosen. A
 * row's id is the link between the menu and the action table, so a row needs the same id in both
 * to do anything. The update row is shown only while a release is staged; choosing it starts a
 * task that prepares the install, relaunches the program and then asks for the quit.
 */
#include "desktop/native/app/tray.hpp"

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app/dorvel_summon.hpp"
#include "desktop/native/app/exit_bookkeeping.hpp"
#include "desktop/native/app/settings_window.hpp"
#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/i18n/current_language.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/stats/card_record.hpp"
#include "desktop/native/updater/install_on_restart.hpp"
#include "desktop/native/updater/relaunch.hpp"
#include "desktop/native/updater/staged_update.hpp"
#include "desktop/native/updater/updater_record.hpp"

#include <functional>

namespace tamboa::tray {

shell::TrayMenu menu_for(bool staged_update, std::string_view language) {
  shell::TrayMenu menu;
  for (const auto& row : item_rows) {
    if (row.update_only && !staged_update) continue;
    menu.items.push_back({std::string(row.id), i18n::translate(language, row.key)});
  }
  return menu;
}

// Without a config folder nothing counts as staged, and the menu is built without its update row.
shell::TrayMenu build(app::AppHandle&) {
  const auto config = diag::config_dir();
  const bool staged = config && updater::find_staged_update(*config);
  return menu_for(staged, i18n::current_language());
}

void rebuild(app::AppHandle& app) {
  // The handle is copied because the work may run after the caller has returned. The tray is
  // checked inside, at the time the menu is really set.
  app.loop.run_on_main([app]() mutable {
    if (!app.tray || !app.tray->exists(std::string(icon_id))) return;
    const auto menu = build(app);
    app.tray->set_menu(std::string(icon_id), menu);
    app.tray->set_tooltip(std::string(icon_id), i18n::translate(i18n::current_language(), tooltip_key));
  });
}

namespace {

using Action = void (*)(app::AppHandle&);

struct ActionRow {
  std::string_view id;
  Action run;
};

constexpr std::array<ActionRow, 8> action_rows{{
    {"dorvel", [](app::AppHandle& a) { windows::show_dorvel_if_hidden(a); }},
    {"settings", [](app::AppHandle& a) { settings::open_settings_at(a, std::nullopt); }},
    {"feedback", [](app::AppHandle& a) { settings::open_settings_at(a, std::string("Feedback")); }},
    {"connect", [](app::AppHandle& a) { settings::open_settings_at(a, std::string("Agents")); }},
    {"onboard", [](app::AppHandle& a) { windows::open_onboard(a); }},
    {"card",
     [](app::AppHandle& a) {
       if (a.card != nullptr) card::show_card_window(*a.card);
     }},
    {"update",
     [](app::AppHandle& a) {
       app::spawn_task(a, app::update_relaunch_task(a));
     }},
    {"quit",
     [](app::AppHandle& a) {
       // The reason is recorded before the loop is told to end.
       app::record_exit(app::exit_tray_quit);
       a.loop.quit(0);
     }},
}};

}  // namespace

void on_menu_event(app::AppHandle& app, const std::string& id) {
  for (const auto& row : action_rows) {
    if (row.id == id) {
      row.run(app);
      break;
    }
  }
  // Runs after every choice, also for an id that has no action.
  windows::tidy_windows_on_main(app);
}

}  // namespace tamboa::tray

namespace tamboa::app {

// Takes the handle by value, so the coroutine owns its copy across the wait for the lock. The
// cards are locked only long enough to see whether one is open.
runtime::Task<void> update_relaunch_task(AppHandle app) {
  bool card_open = false;
  {
    auto cards = co_await app.state.cards.lock();
    card_open = !cards->empty();
  }
  const auto config = diag::config_dir();
  if (!config || app.updater == nullptr) co_return;
  updater::UpdaterRecord* record = app.updater;
  // A result that tests true ends the task here, and likewise after relaunch, so the application
  // keeps running unless both steps went through.
  if (updater::stage_install(record->settings, *config, card_open)) co_return;
  if (updater::relaunch(record->program, record->started_with)) co_return;
  if (record->quit_soon) record->quit_soon("update");
}

}  // namespace tamboa::app
