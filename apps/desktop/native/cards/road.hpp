#pragma once
// What the card, decision, session and page-signal code reaches the rest of
// the program through: the shared state, the blocking pool, the Dorvel
// window's record, its own tables, and the seams that the window shell, the
// sounds and the pet fill in. Each seam left empty does nothing (an emit
// then reports that no window took it).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/installers/agent_status.hpp"
#include "bridge/server/bridge_start.hpp"
#include "bridge/server/card.hpp"
#include "platform/runtime/slot.hpp"
#include "desktop/native/cards/card_tables.hpp"
#include "desktop/native/cards/session_pump.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::app {

// The window shell's side: windows by label and events out to their pages.
struct EventSink {
  std::function<bool(std::string_view label)> window_exists;
  // Sends the event with its JSON payload through the window; an error text
  // when the shell refuses it or the window is gone.
  std::function<std::optional<std::string>(std::string_view label, std::string_view event,
                                           const std::string& payload)>
      emit;
};

struct RoadSeams {
  EventSink events;
  // sound::play_cue: loads the settings, plays on a short thread of its
  // own, never waits.
  std::function<void(std::string_view cue)> play_cue;
  // The pet's "answered" event for a card first seen at `appeared_at`
  // (Unix seconds): queued with the Dorvel window's surface, then the pet
  // events sender started.
  std::function<void(const std::string& id, std::uint64_t appeared_at)> queue_answered;
  // pet_events::record_day_open with the configuration folder.
  std::function<void(const std::filesystem::path& folder)> record_day_open;
  // The page of the window `label` reported ready: on the main thread, mark
  // it ready and bring a window whose show is pending to the front.
  std::function<void(const std::string& label)> page_ready_on_main;
};

// What starting the bridge hands back: its shared state and the shutdown
// trigger that stops it when the value goes. AppState's slot holds it.
using RunningBridge = server::BridgeHandle;

struct Road {
  // The application's slots this code reads and writes: the requests that
  // wait for the user, as last broadcast, and the running bridge.
  runtime::Slot<std::vector<Card>>& card_list;
  runtime::Slot<std::optional<RunningBridge>>& running_bridge;
  // A guided self-test holds the bridge's page flag as it is.
  std::atomic<bool>& selftest_paused;
  RoadSeams& seams;
  // Where blocking steps of the commands run.
  runtime::Executor blocking;
  // The Dorvel window's record: the page's life and the hidden time.
  dorvel::DorvelRecord& dorvel;
  // The card forwarder's tables and the session pump's last states: one
  // road per run, fresh in each test.
  cards::CardTables cards{};
  sessions::LastSessionStates sessions{};
  // The restart marks as the session pump last read them.
  agent_status::RestartPendingReader restart_marks{};
};

// Whether the window exists; false without a shell.
bool window_exists(const Road& road, std::string_view label);

// Emits only when the window exists; failures are the caller's to ignore.
std::optional<std::string> emit_through(const Road& road, std::string_view label, std::string_view event,
                                        const std::string& payload);

// The running bridge, while the slot is held; null when none runs.
server::BridgeState* bridge_in(const std::optional<RunningBridge>& slot);

}  // namespace tamboa::app
