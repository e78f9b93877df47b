/*
 * Sets busy Grok sessions to idle when their event log shows that the turn was interrupted or
 * cancelled. Each pass lists the busy rows, scans their logs on the blocking pool from a copy of
 * the records, merges the progress back and then applies the ended turns. Neither the sessions
 * lock nor the records mutex is held during the scan, so rows can change meanwhile and are checked
 * again before the update.
 */
#include "bridge/server/grok_idle_watch.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "adapters/live/session_state.hpp"
#include "adapters/live/text_shapers.hpp"
#include "adapters/live/timestamps.hpp"
#include "bridge/diag/log_writer.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/session_sends.hpp"
#include "bridge/server/grok_cancel.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::server {
namespace {

// USERPROFILE, else HOME; a blank one counts as unset.
std::optional<std::filesystem::path> grok_home() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::filesystem::path(value);
  }
  return std::nullopt;
}

runtime::Task<void> apply_ended_turn(BridgeState& bridge, const grok_cancel::EndedTurn& turn) {
  const std::uint64_t now_ms = live::now_ms();
  bool changed = false;
  {
    auto held = co_await bridge.sessions_lock.lock();
    live::LiveSession* row = bridge.sessions.find_to_change(turn.session_id);
    // The row may have gone or left the busy state since the scan began. The check also makes a
    // second ended turn in the same scan do nothing once the first has set the row idle.
    if (row && live::is_busy_state(row->state)) {
      row->state = "idle";
      row->detail.clear();
      // Both fields come from one clock reading, so they agree: 1700000000123 ms gives 1700000000
      // s.
      row->updated_at = now_ms / 1000;
      row->updated_at_ms = now_ms;
      changed = true;
      // Sent while the lock is still held, as part of the same change; the log line below waits
      // until it is released.
      send_sessions_locked(bridge);
    }
  }
  if (!changed) co_return;
  diag::append_log(diag::LogFile::dorvel, "cancel-idle agent=grok id=" + live::log_token(turn.session_id) +
                                     " event_ts=" + grok_cancel::ts_token(turn.event_time));
}

}  // namespace

runtime::Task<bool> grok_idle_pass(BridgeState& bridge) {
  std::vector<std::string> busy;
  {
    auto held = co_await bridge.sessions_lock.lock();
    for (const auto& row : bridge.sessions.rows()) {
      if (row.agent == "grok" && live::is_busy_state(row.state)) busy.push_back(row.id);
    }
  }
  if (busy.empty()) co_return false;
  const auto home = grok_home();
  // Busy sessions exist even though their logs cannot be located, so the caller still gets true.
  if (!home) co_return true;
  std::vector<GrokSessionRecord> records;
  {
    // This is a plain mutex, so its block must close before the next co_await: a coroutine must
    // not suspend while holding it, as it could resume on another thread.
    std::lock_guard held(bridge.grok_sessions_mutex);
    records = bridge.grok_sessions;
  }
  // Named, not a temporary in the co_await: GCC 12 may destroy those twice.
  auto scan = [home = *home, busy = std::move(busy), records = std::move(records)] {
    return grok_cancel::scan_sessions(home, busy, records);
  };
  auto results = co_await runtime::run_blocking(bridge.blocking, std::move(scan));
  {
    std::lock_guard held(bridge.grok_sessions_mutex);
    // Stored before the turns are applied, so a throw in apply_ended_turn does not make the next
    // pass report the same turns again.
    grok_cancel::merge_results(bridge.grok_sessions, results);
  }
  for (const auto& result : results) {
    for (const auto& turn : result.ended) co_await apply_ended_turn(bridge, turn);
  }
  co_return true;
}

runtime::Task<void> grok_idle_watch(std::weak_ptr<BridgeState> weak) {
  const auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor);
  for (;;) {
    std::chrono::milliseconds wait{};
    {
      // The strong reference ends with this block, before the wait, so the bridge can go away
      // while the watch sleeps.
      const auto bridge = weak.lock();
      if (!bridge) co_return;
      bool busy = true;  // a failed scan waits the short period
      try {
        busy = co_await grok_idle_pass(*bridge);
      } catch (const std::exception&) {
      }
      wait = busy ? bridge->timings.grok_busy_period : bridge->timings.grok_idle_period;
    }
    // Counted from the end of the pass, so a slow scan delays the next one and missed passes are
    // not made up.
    timer.expires_after(wait);
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
}

}  // namespace tamboa::server
