#pragma once
// The background work the bridge start-up starts last, each from a spawn
// site of its own. The card forwarder and the session pump run on the
// program's road; the others stand in for subsystems not built yet and end
// at once.
#include "adapters/live/live_session.hpp"
#include "bridge/server/card.hpp"
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/task.hpp"

#include <chrono>
#include <vector>

namespace tamboa::app::seams {

// cards::forward_cards on the program's road: keeps AppState's card list and
// the Dorvel page in step with the bridge's card lists. Without a road it
// ends at once.
runtime::Task<void> forward_cards(AppHandle app, runtime::Listener<std::vector<Card>> cards);

struct ProcessScanOptions {
  std::chrono::milliseconds period{5000};
};

// sessions::agent_watch_task (sessions and decisions): ends the sessions
// whose host process is gone. Until it is built only its process scan runs:
// the running programs' names go to the bridge, whose quiet timers read
// them, until no bridge runs.
runtime::Task<void> agent_watch_task(AppHandle app, ProcessScanOptions options = {});

// usage::usage_task (usage meter): refreshes the usage meters every minute.
runtime::Task<void> usage_task(AppHandle app);

// sessions::pump_task on the program's road: the session lists to the
// Dorvel windows with their sound cues. Without a road it ends at once.
runtime::Task<void> pump_task(AppHandle app, runtime::Listener<std::vector<live::LiveSession>> sessions);

}  // namespace tamboa::app::seams

namespace tamboa::relay {

// Stands in for the relay worker's start: starts nothing.
void start(app::AppHandle app);

}  // namespace tamboa::relay
