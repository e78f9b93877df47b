/*
 * Opens, hides, shows and quits on behalf of the Dorvel page. The command functions only adapt the
 * public functions to the page's calls and answer success whatever those did. Hiding and showing
 * change two things together: the hidden_until time in the window's record and the bridge's idea
 * of whether a page is there to answer. Window work is handed to the main loop.
 */
#include "desktop/native/app/visibility_commands.hpp"

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "bridge/server/page_liveness.hpp"
#include "desktop/native/app/dorvel_window.hpp"
#include "desktop/native/app/exit_bookkeeping.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/keyboard_focus.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "platform/clock.hpp"

namespace tamboa::app {
namespace {

using ipc::Answer;
using ipc::NoArgs;

constexpr std::string_view dorvel_label = app_config::window_label::dorvel;

struct OpenArgs {
  bool open = false;
  static constexpr auto fields = std::tuple{ipc::field("open", &OpenArgs::open)};
};

// Does nothing when no bridge is running. The slot stays locked until the bridge has been told, so
// the pointer taken from it holds across the wait. The handle is a reference: callers pass the
// copy in their own coroutine frame.
runtime::Task<void> tell_bridge(AppHandle& app, bool alive) {
  auto slot = co_await app.state.running_bridge.lock();
  server::BridgeState* bridge = bridge_in(*slot);
  if (bridge == nullptr) co_return;
  auto told = server::set_page_alive(*bridge, alive);
  co_await std::move(told);
}

Answer set_dorvel_open_command(AppHandle& app, const OpenArgs& args) {
  set_dorvel_open(app, args.open);
  return ipc::success();
}

runtime::Task<Answer> hide_dorvel_for_hour_command(AppHandle& app, NoArgs) {
  co_await hide_dorvel_for_hour(app);
  co_return ipc::success();
}

runtime::Task<Answer> show_dorvel_again_command(AppHandle& app, NoArgs) {
  co_await show_dorvel_again(app);
  co_return ipc::success();
}

Answer quit_app_command(AppHandle& app, const NoArgs&) {
  quit_app(app);
  return ipc::success();
}

// Static storage, because visibility_commands hands out a span over this table.
constexpr ipc::Command<AppHandle> rows[] = {
    ipc::command<&set_dorvel_open_command>("set_dorvel_open"),
    ipc::command<&hide_dorvel_for_hour_command>("hide_dorvel_for_hour"),
    ipc::command<&show_dorvel_again_command>("show_dorvel_again"),
    ipc::command<&quit_app_command>("quit_app"),
};

}  // namespace

void set_dorvel_open(AppHandle& app, bool open) {
  if (app.dorvel == nullptr) return;
  // The exchange yields the earlier value in one step, so only a real change is logged, and a
  // repeated call takes no line from the log budget.
  const bool was = app.dorvel->record.open.exchange(open);
  if (was != open && diag::take_window_log_line()) {
    diag::window_log_line(open ? "dorvel_open true" : "dorvel_open false");
  }
  if (!open) return;
  // Runs on each call with open set, even when the panel was open already.
  if (const auto folder = diag::config_dir()) pet_events::record_day_open(*folder);
  pet_events::start_sender();
}

runtime::Task<void> hide_dorvel_for_hour(AppHandle app) {
  if (app.dorvel != nullptr) {
    const std::uint64_t now = platform::unix_seconds();
    // A time in Unix seconds: hidden at 1000, the window's hour ends at 4600.
    app.dorvel->record.hidden_until.store(now + hide_for_hour_seconds);
  }
  // The bridge is told even when there is no Dorvel window side.
  co_await tell_bridge(app, false);
  if (app.dorvel == nullptr) co_return;
  place::DorvelShell* d = app.dorvel;
  d->loop.run_on_main([d] {
    // Asked again here, as the window may have gone between queueing and running.
    if (!d->windows.exists(dorvel_label)) return;
    // A hidden window keeps no keyboard.
    place::give_keyboard_back(*d);
    d->windows.hide(dorvel_label);
  });
  place::hide_mirrors(*d);
}

runtime::Task<void> show_dorvel_again(AppHandle app) {
  // Zero ends the hour at once, before the window is raised.
  if (app.dorvel != nullptr) app.dorvel->record.hidden_until.store(0);
  if (app.dorvel != nullptr) {
    AppHandle on_main = app;
    app.loop.run_on_main([on_main]() mutable {
      if (on_main.windows != nullptr && on_main.windows->exists(dorvel_label)) raise_dorvel(on_main);
    });
  }
  // While the self-test has paused the program, the bridge is not told that the page is back.
  if (!app.state.selftest_paused.load()) co_await tell_bridge(app, true);
}

void quit_app(AppHandle& app) {
  // Recorded first, while the loop is still running.
  record_exit(exit_menu_quit);
  app.loop.quit(0);
}

std::span<const ipc::Command<AppHandle>> visibility_commands() { return rows; }

}  // namespace tamboa::app
