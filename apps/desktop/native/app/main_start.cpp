/*
 * Starts the main experience on the first call and only places the Dorvel window again on later
 * ones. start_main places the window if it exists and spawns the background tasks; one of them,
 * delayed_show, waits and then hands show_dorvel to the main thread. Two flags steer this:
 * main_started guards the start, and the record's revealed flag tells whether the window already
 * has its shown placement.
 */
#include "desktop/native/app/main_start.hpp"

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/app/bridge_startup.hpp"
#include "desktop/native/app/dorvel_window.hpp"
#include "desktop/native/app/shortcuts.hpp"
#include "desktop/native/app/status_driver.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/pointer_poll.hpp"
#include "desktop/native/settings/load.hpp"

#include <cstdlib>

namespace tamboa::app {
namespace {

constexpr std::string_view dorvel_label = app_config::window_label::dorvel;

struct FirstPlacement {
  double width, height;
  bool floating;
};

// Bounds whose floating is 0 or 1 are used as asked: width 400, height 60 and floating 1 give a
// floating window of that size. Another value falls back to 328 by 40, with floating read from the
// saved style.
FirstPlacement first_placement(const AppHandle& app) {
  const dorvel::Bounds asked = app.dorvel ? app.dorvel->record.requested_bounds.get() : dorvel::Bounds{};
  if (asked.floating == 0 || asked.floating == 1) return {asked.width, asked.height, asked.floating == 1};
  return {328.0, 40.0, settings::load_ui_settings().style == "floating"};
}

bool test_mode() {
  const char* dir = std::getenv("TAM_BOA_CONFIG_DIR");
  return dir != nullptr && diag::is_drive_f_path(std::string_view(dir));
}

}  // namespace

void start_main(AppHandle& app) {
  // exchange reads and sets the flag in one step, so only one call can see false.
  const bool already = app.state.main_started.exchange(true);
  const bool has_dorvel = app.windows != nullptr && app.windows->exists(dorvel_label);
  if (already) {
    if (has_dorvel) reapply_dorvel_placement(app);
    return;
  }
  if (has_dorvel) {
    if (app.dorvel != nullptr) dorvel::post_window_refresh(*app.dorvel, dorvel_label);
    if (app.dorvel && app.dorvel->record.revealed.load()) {
      reapply_dorvel_placement(app);
    } else {
      const FirstPlacement first = first_placement(app);
      place_dorvel(app, first.width, first.height, first.floating);
      raise_dorvel(app);
    }
  }
  if (app.start_bridge) spawn_task(app, bridge_startup_task(app));
  spawn_task(app, delayed_show(app));
  if (!test_mode()) shortcuts::register_shortcuts(app);
  if (app.dorvel != nullptr) {
    spawn_task(app, pointer::poll_task(*app.dorvel, app.timings.pointer_poll, app.timings.pointer_poll_still));
  }
  spawn_task(app, dorvel::driver_task(app));
}

// The handle is taken by value because the task outlives the start_main call that spawned it; the
// posted job copies it again for the same reason.
runtime::Task<void> delayed_show(AppHandle app) {
  co_await sleep_for(app.timings.reveal);
  app.loop.run_on_main([app]() mutable { windows::show_dorvel(app); });
}

}  // namespace tamboa::app

namespace tamboa::windows {

void show_dorvel(app::AppHandle& app) {
  // The flag is set even when the window does not exist, so a window made later is not placed by a
  // second call.
  if (app.dorvel == nullptr || app.dorvel->record.revealed.exchange(true)) return;
  if (app.windows != nullptr && app.windows->exists(app_config::window_label::dorvel)) {
    app::reapply_dorvel_placement(app);
  }
}

}  // namespace tamboa::windows
