#include "desktop/native/app/bridge_startup.hpp"

#include "account/base_url.hpp"
#include "bridge/config/agent_modes.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "bridge/server/bridge_policy.hpp"
#include "bridge/server/bridge_start.hpp"
#include "desktop/native/app/bridge_credentials.hpp"
#include "desktop/native/app/hook_endpoint.hpp"
#include "desktop/native/app/legacy_config.hpp"
#include "desktop/native/cards/agent_watch.hpp"
#include "desktop/native/cards/card_forwarder.hpp"
#include "desktop/native/cards/session_pump.hpp"
#include "desktop/native/connect/hook_repair_thread.hpp"
#include "desktop/native/crash/panic_hook.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/relay/relay_switch.hpp"
#include "desktop/native/relay/relay_worker.hpp"
#include "desktop/native/settings/load.hpp"
#include "desktop/native/sound/play_cue.hpp"
#include "desktop/native/usage/usage_meter.hpp"
#include "platform/posix_io.hpp"

#include <unistd.h>

#include <exception>
#include <variant>

namespace tamboa::app {
namespace {

std::optional<std::string> start_failed() { return i18n::tr("err.start"); }

server::ApprovalSettings approval_settings(const settings::UiSettings& ui) {
  return {ui.mode, ui.safety, ui.agent_modes, ui.agent_mode_map};
}

// The stored port first; once more on a port the system picks when that one
// could not be bound. The first attempt's error is dropped.
std::optional<server::BridgeHandle> start_bridge(runtime::Runtime& runtime, server::BridgeConfig config) {
  auto started = server::start(runtime, config);
  if (std::holds_alternative<server::BindError>(started)) {
    if (config.port == 0) return std::nullopt;
    config.port = 0;
    started = server::start(runtime, config);
    if (std::holds_alternative<server::BindError>(started)) return std::nullopt;
  }
  return std::move(std::get<server::BridgeHandle>(started));
}

// Each of the background tasks from a spawn site of its own. The card
// forwarder, the agent watch and the session pump run on the program's
// road; without one they are not started.
void spawn_card_forwarder(AppHandle app, runtime::Listener<std::vector<Card>> cards) {
  if (app.road == nullptr) return;
  runtime::spawn(app.runtime->executor(), cards::forward_cards(*app.road, std::move(cards)));
}
void spawn_agent_watch(AppHandle app) {
  if (app.road == nullptr) return;
  runtime::spawn(app.runtime->executor(), sessions::agent_watch_task(*app.road));
}
void spawn_usage_loop(AppHandle app) {
  if (app.usage == nullptr) return;
  runtime::spawn(app.runtime->executor(), usage::usage_task(*app.usage));
}
void spawn_session_pump(AppHandle app, runtime::Listener<std::vector<live::LiveSession>> sessions) {
  if (app.road == nullptr) return;
  runtime::spawn(app.runtime->executor(), sessions::pump_task(*app.road, std::move(sessions)));
}

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "panic";
  }
}

}  // namespace

runtime::Task<std::optional<std::string>> bridge_startup(AppHandle app, BridgeStartupOptions options) {
  const auto config = diag::config_dir();
  if (!config || app.runtime == nullptr) co_return start_failed();
  migrate_legacy_config(*config);

  auto loaded = load_bridge_credentials(*config);
  if (!loaded) co_return start_failed();
  const config::StoredBridge stored = loaded->stored;
  StartupNotice notice;
  // A damaged file was replaced: the agents must be connected again.
  if (loaded->source == CredentialsSource::replaced) raise_notice(notice, NoticeKey::new_port);
  lock_bridge_file(*config, notice);

  server::BridgeConfig bridge_config;
  bridge_config.token = stored.token;
  bridge_config.agent_modes = config::load_agent_modes(*config);
  bridge_config.card_wait = options.card_wait;
  bridge_config.page_timeout = options.page_timeout;
  bridge_config.port = stored.port;
  // The bridge's one listener here, the session pump, carries one list per
  // spacing to the page: a list sent sooner is a copy of every row that the
  // next one replaces before the pump's next pass.
  bridge_config.timings.session_send_gap = sessions::PumpOptions{}.spacing;
  auto running = start_bridge(*app.runtime, std::move(bridge_config));
  if (!running) co_return start_failed();

  // Subscribed before the crash upload, which may take the account client's
  // whole deadline: no list the bridge sends meanwhile is lost.
  auto cards = running->bridge->card_channel.subscribe();
  auto sessions = running->bridge->session_channel.subscribe();

  const settings::UiSettings ui = settings::load_ui_settings();
  const auto blocking = app.runtime->blocking_executor();
  if (account::built_in_endpoint().empty()) {
    diag::append_log(diag::LogFile::dorvel, "account service off: this build names none (no crash upload, pet, feedback or diagnostics)");
  }
  auto upload = [&config, &ui, &options] { send_pending_crash_report(*config, ui, options.crash_report); };
  co_await runtime::run_blocking(blocking, upload);
  if (app.dorvel) dorvel::store_display_mode(*app.dorvel, ui.display_mode, ui.display_id);
  auto approvals = approval_settings(ui);
  co_await server::apply_agent_modes(*running->bridge, std::move(approvals));

  const std::uint16_t bound = running->bridge->port;
  if (bound != stored.port) {
    // Failing here drops the running bridge, which stops it.
    if (record_bound_port(*config, stored.port, bound, notice, check_hook_endpoint)) co_return start_failed();
  }

  // One slot at a time, each released before the next is taken.
  {
    auto slot = co_await app.state.running_bridge.lock();
    *slot = std::move(*running);
  }
  {
    auto slot = co_await app.state.credentials.lock();
    *slot = config::StoredBridge{bound, stored.token};
  }
  if (auto text = notice_text(notice)) {
    auto slot = co_await app.state.bridge_notice.lock();
    *slot = std::move(*text);
  }
  // The key alone: the connect page shows the text.
  if (const auto key = notice_text_key(notice)) diag::append_log(diag::LogFile::dorvel, "bridge notice=" + std::string(*key));

  const bool relay_on = relay::read_relay_switch(*config);
  if (app.relay != nullptr) app.relay->state.enabled.store(relay_on);
  if (relay_on) {
    if (app.relay != nullptr) relay::start(*app.relay);
  } else {
    diag::append_log(diag::LogFile::dorvel, "relay off");
  }

  spawn_card_forwarder(app, std::move(cards));
  if (options.start_hook_repair) {
    options.start_hook_repair();
  } else {
    std::function<void()> play_offline;
    if (app.sound != nullptr) play_offline = [player = app.sound] { sound::play_cue(*player, "offline"); };
    connect::start_hook_repair_thread(std::move(play_offline));
  }
  spawn_agent_watch(app);
  spawn_usage_loop(app);
  spawn_session_pump(app, std::move(sessions));
  co_return std::nullopt;
}

runtime::Task<void> bridge_startup_task(AppHandle app) {
  // Named, not a temporary in the awaited call (GCC 12).
  BridgeStartupOptions options;
  auto startup = bridge_startup(app, std::move(options));
  const auto failure = co_await std::move(startup);
  if (failure) platform::write_all(STDERR_FILENO, std::string(bridge_failure_prefix) + *failure + "\n");
}

void spawn_bridge_startup(AppHandle app) {
  if (app.runtime == nullptr) return;
  runtime::spawn(app.runtime->executor(), bridge_startup_task(app), [](std::exception_ptr failure) {
    const std::string text = failure_text(failure);
    panic_hook({text, __FILE__, 0});
  });
}

}  // namespace tamboa::app
