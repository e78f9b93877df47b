/*
 * Builds the updater's record and publishes it as app.updater once its callbacks are in place.
 * Callbacks that need the program hold their own copy of the handle, so they can run after the
 * caller's reference is gone. Window events pass through the main loop, while the quit starts from
 * a thread of its own.
 */
#include "desktop/native/app/updater_wiring.hpp"

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/app/exit_bookkeeping.hpp"
#include "desktop/native/app/tray.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/i18n/current_language.hpp"
#include "desktop/native/updater/updater_record.hpp"
#include "platform/process.hpp"
#include "platform/runtime/runtime.hpp"

#include <chrono>
#include <thread>

namespace tamboa::app {

void make_updater(AppHandle& app, std::vector<std::string> started_with) {
  // The record needs the runtime's blocking executor; without a runtime app.updater stays as it
  // was.
  if (app.runtime == nullptr) return;
  auto* record = new updater::UpdaterRecord{};
  record->settings = updater::built_in_settings();
  record->blocking = app.runtime->blocking_executor();
  record->config_dir = [] { return diag::config_dir(); };
  record->language = [] { return std::string(i18n::current_language()); };
  record->to_progress_windows = [app](std::string_view event, const std::string& payload) {
    if (app.windows == nullptr) return;
    shell::WindowShell* windows = app.windows;
    // The event name arrives as a view, so the queued lambda takes its own string. Whether a
    // window exists is asked when the lambda runs, not when it is queued.
    app.loop.run_on_main([windows, event = std::string(event), payload] {
      for (const std::string_view label : app_config::window_label::dorvel_windows) {
        if (windows->exists(label)) windows->emit(label, event, payload);
      }
      if (windows->exists(app_config::window_label::settings)) {
        windows->emit(app_config::window_label::settings, event, payload);
      }
    });
  };
  record->to_every_window = [app](std::string_view event, const std::string& payload) {
    if (app.windows == nullptr) return;
    shell::WindowShell* windows = app.windows;
    app.loop.run_on_main([windows, event = std::string(event), payload] { windows->emit_all(event, payload); });
  };
  record->rebuild_tray = [app]() mutable { tray::rebuild(app); };
  // The handle lives in the closure, not in the coroutine's frame, so the record must outlive a
  // task still waiting for the lock.
  record->cards_open = [app]() -> runtime::Task<bool> {
    auto cards = co_await app.state.cards.lock();
    co_return !cards->empty();
  };
  if (const auto own = platform::image_path(platform::current_process())) record->program = *own;
  record->started_with = std::move(started_with);
  record->quit_soon = [app](std::string_view reason) {
    // The 300 ms on a separate thread let the caller return and finish its work before the loop
    // ends.
    std::thread([app, reason = std::string(reason)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      record_exit(reason);
      app.loop.quit(0);
    }).detach();
  };
  app.updater = record;
}

}  // namespace tamboa::app
