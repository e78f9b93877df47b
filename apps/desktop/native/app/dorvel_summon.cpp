/*
 * Toggles the Dorvel window and then tells the bridge the result. The window work runs first, on
 * the calling thread; the bridge has to be locked, so that part goes into a spawned task carrying
 * only the shown flag. The record behind AppHandle::dorvel ties the steps together: its current
 * bounds say where to show, and its hidden_until mark follows each hide and show. The tray path
 * and the frame refresh share the same window checks.
 */
#include "desktop/native/app/dorvel_summon.hpp"

#include "bridge/server/page_liveness.hpp"
#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/keyboard_focus.hpp"
#include "desktop/native/app/dorvel_window.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app_config/window_label.hpp"

namespace tamboa::windows {
namespace {
constexpr std::string_view dorvel_label = app_config::window_label::dorvel;

void set_hidden_until(app::AppHandle& app, std::uint64_t until) {
  if (app.dorvel != nullptr) app.dorvel->record.hidden_until.store(until);
}
}

void summon_dorvel(app::AppHandle& app) {
  if (app.windows == nullptr || !app.windows->exists(dorvel_label)) return;
  bool shown = false;
  // An unknown visibility (no value) is not equal to true, so it takes the show branch below.
  if (app.windows->is_visible(dorvel_label) == std::optional<bool>(true)) {
    // A page waiting for typing gets the keyboard; the next summon hides.
    if (app.dorvel != nullptr && place::keyboard_wanted(*app.dorvel)) {
      place::take_keyboard(*app.dorvel);
      return;
    }
    // The keyboard is handed back before the hide, while the window is still up; the mirrors
    // follow the window.
    if (app.dorvel != nullptr) place::give_keyboard_back(*app.dorvel);
    app.windows->hide(dorvel_label);
    if (app.dorvel != nullptr) place::hide_mirrors(*app.dorvel);
    set_hidden_until(app, dorvel::hidden_until_shown);
  } else {
    // Zero clears the mark left by an earlier hide before the window is placed.
    set_hidden_until(app, 0);
    const dorvel::Bounds b = app.dorvel ? app.dorvel->record.current_bounds.get() : dorvel::Bounds{};
    app::place_dorvel(app, b.width, b.height, b.floating == 1);
    app::raise_dorvel(app);
    // Placing an unchanged box is skipped, so a hidden window is shown here.
    if (app.windows->is_visible(dorvel_label) != std::optional<bool>(true)) app.windows->show(dorvel_label);
    if (app.dorvel != nullptr) place::take_keyboard(*app.dorvel);
    shown = true;
  }
  // Reached after both a hide and a show, but not after the early return above, where the page
  // only took the keyboard and its liveness did not change.
  app::spawn_task(app, after_summon(app, shown));
}

// The handle is taken by value because the coroutine can outlive the caller's reference. The slot
// stays locked until the end, so the bridge pointer taken from it holds across the second await.
runtime::Task<void> after_summon(app::AppHandle app, bool shown) {
  auto slot = co_await app.state.running_bridge.lock();
  server::BridgeState* bridge = app::bridge_in(*slot);
  if (bridge == nullptr) co_return;
  // A paused self-test keeps the page counted out, so its fail-safe step
  // still sees waiting hooks fall back after the window comes back.
  auto told = server::set_page_alive(*bridge, shown && !app.state.selftest_paused.load());
  co_await std::move(told);
}

// Only a definite false summons. With an unknown visibility the toggle is not called, and a
// visible window is never hidden from here. Tidying runs in every case.
void show_dorvel_if_hidden(app::AppHandle& app) {
  if (app.windows != nullptr && app.windows->exists(dorvel_label) &&
      app.windows->is_visible(dorvel_label) == std::optional<bool>(false)) {
    summon_dorvel(app);
  }
  tidy_windows_on_main(app);
}

void refresh_frame_on_main(app::AppHandle& app, const std::string& label, std::function<void()> done) {
  if (app.dorvel != nullptr && app.windows != nullptr && app.windows->exists(label)) {
    place::DorvelShell& d = *app.dorvel;
    place::strip_window_frame(d, label);
    const place::ClickThrough state = place::click_through_state(d, label);
    // An unknown state is left alone, since there is nothing to apply again; a known one is
    // recorded only if setting it succeeded.
    if (state != place::ClickThrough::unknown) {
      const bool on = state == place::ClickThrough::on;
      if (place::set_click_through(d, label, on)) place::record_click_through(d, label, on);
    }
  }
  // Called even when the window is missing, so whoever waits for the refresh is not left waiting.
  if (done) done();
}

}  // namespace tamboa::windows
