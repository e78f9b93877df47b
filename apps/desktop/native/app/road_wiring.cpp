/*
 * Connects the road, the agent connection and the self-test to the window shell, the sound player
 * and the pet events. The seams capture the application handle by value, so they see only the
 * pointers set before the copy was made: the windows, the sound player and the Dorvel window must
 * already be in place. Most window work is queued for the main thread and checks there that the
 * window still exists. The records made at the end are allocated once and not freed here.
 */
#include "desktop/native/app/road_wiring.hpp"

#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app/window_marks.hpp"
#include "desktop/native/connect/connection.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "desktop/native/settings/load.hpp"
#include "desktop/native/selftest/selftest_host.hpp"
#include "desktop/native/sound/play_cue.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "platform/runtime/runtime.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace tamboa::app {
namespace {

// The windows whose page's ready call shows them; the Dorvel window has its
// own one-time reveal.
constexpr std::array<std::string_view, 5> shown_when_ready{
    app_config::window_label::card, app_config::window_label::sounds, app_config::window_label::connect,
    app_config::window_label::onboard, app_config::window_label::settings};

bool shown_on_ready(std::string_view label) {
  return std::find(shown_when_ready.begin(), shown_when_ready.end(), label) != shown_when_ready.end();
}

}  // namespace

RoadSeams shell_road_seams(AppHandle app) {
  RoadSeams seams;
  // Road tasks ask from the runtime; the shell answers only on the main
  // thread, so the question waits there for a bounded time.
  seams.events.window_exists = [app](std::string_view label) {
    if (app.windows == nullptr) return false;
    // Shared because the wait can end before the queued question runs. A flag on this stack frame,
    // or a view of the label, could be gone by the time the main thread uses it.
    auto found = std::make_shared<bool>(false);
    shell::WindowShell* windows = app.windows;
    const bool ran = shell::run_on_main_waiting(
        app.loop, [windows, found, label = std::string(label)] { *found = windows->exists(label); },
        window_query_limit);
    // The flag is read only after the closure is known to have run. Otherwise the answer is false,
    // so an existing window can be reported as absent while the main thread is busy.
    return ran && *found;
  };
  // The event is queued for the main thread; a window gone by then drops it.
  seams.events.emit = [app](std::string_view label, std::string_view event,
                            const std::string& payload) -> std::optional<std::string> {
    if (app.windows == nullptr) return std::string("no window shell");
    shell::WindowShell* windows = app.windows;
    app.loop.run_on_main([windows, label = std::string(label), event = std::string(event), payload] {
      if (windows->exists(label)) windows->emit(label, event, payload);
    });
    // No error means only that the event was queued; a later drop is not reported to the caller.
    return std::nullopt;
  };
  seams.page_ready_on_main = [app](const std::string& label) {
    if (!shown_on_ready(label)) return;
    app.loop.run_on_main([app, label]() mutable {
      if (app.windows == nullptr || !app.windows->exists(label)) return;
      // Marked before the pending check, so readiness is recorded even when nobody has asked for
      // the window yet; such a window stays hidden.
      app.state.window_marks.mark_page_ready(label);
      if (!app.state.window_marks.is_show_pending(label)) return;
      // Unknown visibility counts as hidden, so the window is brought forward rather than left
      // unseen.
      if (!app.windows->is_visible(label).value_or(false)) windows::bring_to_front(app, label, true);
    });
  };
  // Tested once, while the seams are built: without a player at that moment the cue seam stays
  // empty for good.
  if (app.sound != nullptr) {
    seams.play_cue = [player = app.sound](std::string_view cue) { sound::play_cue(*player, cue); };
  }
  seams.queue_answered = [](const std::string& id, std::uint64_t appeared_at) {
    if (const auto config = diag::config_dir()) {
      // Read on each answer, so a changed style applies to the next one: "desk" is recorded as the
      // desk surface, and any other style, such as "floating", as the Dorvel one.
      const bool desk = settings::load_ui_settings().style == "desk";
      pet_events::queue_answered(*config, id, appeared_at,
                                 desk ? pet_events::Surface::desk : pet_events::Surface::dorvel);
    }
    // Started even when there is no configuration folder and nothing was recorded.
    pet_events::start_sender();
  };
  seams.record_day_open = pet_events::record_day_open;
  return seams;
}

void make_road(AppHandle& app) {
  if (app.runtime == nullptr || app.dorvel == nullptr) return;
  auto* seams = new RoadSeams(shell_road_seams(app));
  app.road = new Road{app.state.cards, app.state.running_bridge, app.state.selftest_paused, *seams, app.runtime->blocking_executor(), app.dorvel->record};
}

}  // namespace tamboa::app

namespace tamboa::app {

connect::ConnectSeams shell_connect_seams(AppHandle app) {
  connect::ConnectSeams seams;
  // Queued for the main thread, where each window that exists then takes it.
  seams.emit_all = [app](std::string_view event, const std::string& payload) {
    if (app.windows == nullptr) return;
    shell::WindowShell* windows = app.windows;
    app.loop.run_on_main([windows, event = std::string(event), payload] { windows->emit_all(event, payload); });
  };
  return seams;
}

void make_connection(AppHandle& app) {
  if (app.runtime == nullptr) return;
  connect::ConnectSeams seams = shell_connect_seams(app);
  app.connection = new connect::Connection{app.state.running_bridge, app.state.credentials, app.state.bridge_notice,
                                           app.runtime->blocking_executor(), std::move(seams), {}};
}

}  // namespace tamboa::app

namespace tamboa::app {

void make_selftest(AppHandle& app) {
  if (app.runtime == nullptr) return;
  // Points into the Dorvel window's record, which must therefore outlive the self-test host.
  // Without that window the host is still made, with a null pointer, whereas the road is not made
  // at all.
  const std::atomic<bool>* page_ready = app.dorvel != nullptr ? &app.dorvel->record.page_live : nullptr;
  app.selftest = new selftest::SelftestHost{app.state.running_bridge, app.state.selftest, app.state.selftest_paused,
                                            page_ready, app.runtime->blocking_executor(), {}};
}

}  // namespace tamboa::app
