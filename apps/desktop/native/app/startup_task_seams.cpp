/*
 * Connects the start-up's spawn sites to the road's forwarder and pump, and runs the process scan
 * itself. The scan loop alternates between a blocking read of the process names and a sleep, and
 * ends once it finds no bridge.
 */
#include "desktop/native/app/startup_task_seams.hpp"

#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app/road/card_forwarder.hpp"
#include "desktop/native/app/road/road.hpp"
#include "desktop/native/app/road/session_pump.hpp"
#include "bridge/server/bridge_state.hpp"
#include "platform/process_names.hpp"
#include "platform/runtime/runtime.hpp"

#include <mutex>

namespace tamboa::app::seams {

runtime::Task<void> forward_cards(AppHandle app, runtime::Listener<std::vector<Card>> cards) {
  if (app.road == nullptr) co_return;
  auto forwarding = cards::forward_cards(*app.road, std::move(cards));
  co_await std::move(forwarding);
}
runtime::Task<void> agent_watch_task(AppHandle app, ProcessScanOptions options) {
  if (app.runtime == nullptr) co_return;
  const auto blocking = app.runtime->blocking_executor();
  for (;;) {
    auto scan = [] { return platform::running_process_names(); };
    // Listing processes blocks, so it runs on the blocking pool and no lock is held meanwhile.
    auto names = co_await runtime::run_blocking(blocking, scan);
    {
      // The slot stays locked while the names are stored, so the bridge pointer is used only under
      // that lock; the scope ends before the sleep to let others reach the slot.
      auto slot = co_await app.state.running_bridge.lock();
      server::BridgeState* bridge = bridge_in(*slot);
      if (bridge == nullptr) co_return;
      std::lock_guard held(bridge->process_names_mutex);
      bridge->process_names = std::move(names);
    }
    auto waiting = sleep_for(options.period);
    co_await std::move(waiting);
  }
}
runtime::Task<void> usage_task(AppHandle) { co_return; }
runtime::Task<void> pump_task(AppHandle app, runtime::Listener<std::vector<live::LiveSession>> sessions) {
  if (app.road == nullptr) co_return;
  auto pumping = sessions::pump_task(*app.road, std::move(sessions));
  co_await std::move(pumping);
}

}  // namespace tamboa::app::seams

namespace tamboa::relay {

void start(app::AppHandle) {}

}  // namespace tamboa::relay
