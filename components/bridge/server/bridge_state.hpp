#pragma once
// The one shared record of the running bridge, through which the routes,
// the waiting requests, the watchers, the quiet timers and the desktop's
// tasks and commands meet. Each list sits behind its own lock and no
// operation holds two of them at once. A change of the pending list only
// marks a card list due; one send at a time builds the newest list under
// the pending list's lock, so pages get the lists in the order of the
// changes, and within a gap after a list the changes wait for the gap's
// end: a burst of changes costs one list a gap, not one each.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/live/live_session.hpp"
#include "adapters/live/session_list.hpp"
#include "bridge/config/agent_modes.hpp"
#include "bridge/server/approval_policy.hpp"
#include "bridge/server/card.hpp"
#include "bridge/server/hook_arrivals.hpp"
#include "bridge/server/hook_steps.hpp"
#include "bridge/server/spaced_send.hpp"
#include "bridge/server/waiting_requests.hpp"
#include "bridge/server/watch_records.hpp"
#include "platform/runtime/async_lock.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

// The monotonic clock the page liveness and the hook ages read; tests
// pass their own so a time-out can be hit exactly.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// How often the watchers look at the agents' files, how long a quiet
// timer waits and how closely session lists follow each other. The defaults are the production figures.
struct WatcherTimings {
  std::chrono::milliseconds cursor_follow_period{std::chrono::seconds(1)};
  std::chrono::milliseconds grok_idle_period{500};  // no Grok session busy
  std::chrono::milliseconds grok_busy_period{100};
  std::chrono::milliseconds quiet_delay{std::chrono::seconds(120)};
  // The least time between two session lists sent; 0 sends every change.
  std::chrono::milliseconds session_send_gap{25};
  // The same for card lists; 0 sends one as soon as the pending lock allows
  // (changes made meanwhile still share it). A gap would hold back a new
  // card that comes soon after the last list: the user's decision waits.
  std::chrono::milliseconds card_send_gap{0};
};

// What the caller of the bridge gives it. The defaults are the production
// figures.
struct BridgeConfig {
  std::string token{};
  config::AgentModes agent_modes{};
  // The state files' folder; the configuration folder when none.
  std::optional<std::filesystem::path> config_dir{};
  std::chrono::milliseconds card_wait{std::chrono::seconds(590)};
  // What the hooks of the agents other than codex and claude read for.
  std::chrono::milliseconds short_wait{std::chrono::seconds(25)};
  // The bridge gives up this much sooner than the hook stops reading, so
  // its own time-out reply still reaches the hook.
  std::chrono::milliseconds reply_margin{std::chrono::seconds(5)};
  // The longest silence of the Dorvel page before it counts as gone.
  std::chrono::milliseconds page_timeout{std::chrono::seconds(15)};
  std::uint16_t port = 0;  // 0: the system picks
  std::chrono::milliseconds watchdog_period{std::chrono::seconds(1)};
  MonotonicClock clock{};  // the steady clock when empty
  WatcherTimings timings{};
};

struct BridgeState {
  std::string token;
  // Empty when there is no configuration folder: then no rules file applies.
  std::string config_dir;
  std::chrono::milliseconds card_wait;
  std::chrono::milliseconds short_wait{std::chrono::seconds(25)};
  std::chrono::milliseconds reply_margin{std::chrono::seconds(5)};
  std::chrono::milliseconds page_timeout;
  std::chrono::milliseconds watchdog_period;
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // the port actually bound

  // Where the bridge's tasks run, and the pool for work that blocks.
  runtime::Executor executor;
  runtime::Executor blocking;
  MonotonicClock clock;
  WatcherTimings timings;

  runtime::Broadcast<std::vector<Card>> card_channel;
  runtime::Broadcast<std::vector<live::LiveSession>> session_channel;
  // The quiet timers take their strong reference from here.
  std::weak_ptr<BridgeState> self;

  runtime::AsyncLock heartbeat_lock;
  std::chrono::steady_clock::time_point last_heartbeat;

  // The hook requests running their steps, at most so many at once
  // (hook_steps.hpp).
  runtime::AsyncLock hook_steps{hook_steps_at_once};

  // The pending list and the session rules, under one lock.
  runtime::AsyncLock pending_lock;
  PendingBook book;
  // Under pending_lock: the card lists' pacing.
  SpacedSend card_pace;

  runtime::AsyncLock sessions_lock;
  live::SessionList sessions;
  // Under sessions_lock: the session lists' pacing.
  SpacedSend session_pace;
  // Under sessions_lock: the Unix second the list was last aged.
  std::uint64_t sessions_aged_at = 0;

  runtime::AsyncLock agent_modes_lock;
  config::AgentModes agent_modes;

  runtime::AsyncLock policy_lock;
  ApprovalPolicy policy;

  runtime::AsyncLock recent_hooks_lock;
  std::deque<HookArrival> recent_hooks;
  // Changed only under recent_hooks_lock.
  std::atomic<std::uint64_t> next_hook_sequence{1};

  // Filled by the command route, read by the Grok session-file watcher.
  std::mutex grok_sessions_mutex;
  std::vector<GrokSessionRecord> grok_sessions;

  // Grok tool events seen lately, for the command route's repeat check.
  runtime::AsyncLock grok_events_lock;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> grok_events;

  // Transcripts the Cursor follower follows.
  runtime::AsyncLock cursor_follows_lock;
  std::vector<TranscriptFollow> cursor_follows;

  // Session id to the generation of its newest quiet timer.
  std::mutex quiet_timers_mutex;
  std::map<std::string, std::uint64_t> quiet_timers;

  // Lower-cased image names of the processes the desktop saw last.
  std::mutex process_names_mutex;
  std::vector<std::string> process_names;

  // The Dorvel page is alive and accepts decisions.
  std::atomic<bool> page_alive{false};

  std::chrono::steady_clock::time_point now() const {
    return clock ? clock() : std::chrono::steady_clock::now();
  }
};

// A fresh state with the values the bridge starts from, its self
// reference set. `port` is the port actually bound. No task is started.
std::shared_ptr<BridgeState> make_bridge_state(const BridgeConfig& config, runtime::Executor executor,
                                               runtime::Executor blocking, std::uint16_t port);

// Has the card list built from the pending list sent once the lock is let
// go: changes made before that send goes out are carried by it. Only with
// the pending list's lock held, right after the list changed.
void send_cards_locked(BridgeState& bridge);

}  // namespace tamboa::server
