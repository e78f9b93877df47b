/*
 * Turns a live update into a log line, a timer key and a change to the shared session list. The
 * line and key are derived first; the merge and the send then run under sessions_lock, while the
 * logging and the arming of the timer wait until it is released. The snapshot takes the same lock,
 * so it sees the list before or after a merge, not halfway through one.
 */
#include "bridge/server/live_publishing.hpp"

#include "adapters/live/session_merge.hpp"
#include "adapters/live/text_shapers.hpp"
#include "adapters/live/timestamps.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/hook_logs.hpp"
#include "bridge/server/overloaded.hpp"
#include "bridge/server/quiet_timers.hpp"
#include "bridge/server/session_sends.hpp"

namespace tamboa::server {
namespace {

// Whole seconds, rounded down: 1999 ms gives 1.
std::uint64_t unix_seconds() { return live::now_ms() / 1000; }

}  // namespace

std::string live_log_line(const live::LiveUpdate& update) {
  // The line feed is part of this suffix, so the string for Nothing is truly empty and the
  // emptiness test in publish_live can skip it.
  const std::string t = " t=" + std::to_string(live::now_ms()) + "\n";
  return std::visit(overloaded{
                        [](const live::update::Nothing&) { return std::string(); },
                        [&](const live::LiveEvent& e) {
                          // The agent comes from a payload; the state is one of the fixed words.
                          return "live agent=" + live::log_token(e.agent) + " state=" + std::string(live::state_word(e.state)) + t;
                        },
                        [&](const live::update::End&) { return "live agent=drop state=drop" + t; },
                        [&](const live::update::Answered&) { return "live agent=unwait state=thinking" + t; },
                    },
                    update);
}

// End and Answered keep their session id, so arming with their key still counts that session's
// generation up and outdates its earlier timers. Nothing has an empty id and so touches no named
// session.
LiveStateKey live_state_word(const live::LiveUpdate& update) {
  return std::visit(overloaded{
                        [](const live::update::Nothing&) { return LiveStateKey{"", "", "idle"}; },
                        [](const live::LiveEvent& e) { return LiveStateKey{e.id, e.agent, std::string(live::state_word(e.state))}; },
                        [](const live::update::End& e) { return LiveStateKey{e.id, "", "idle"}; },
                        [](const live::update::Answered& a) { return LiveStateKey{a.id, "", "idle"}; },
                    },
                    update);
}

std::string_view state_word(const live::LiveUpdate& update) {
  return std::visit(overloaded{
                        [](const live::update::Nothing&) { return std::string_view(); },
                        [](const live::LiveEvent& e) { return live::state_word(e.state); },
                        [](const live::update::End&) { return std::string_view("drop"); },
                        [](const live::update::Answered&) { return std::string_view("thinking"); },
                    },
                    update);
}

runtime::Task<void> publish_live(BridgeState& bridge, live::LiveUpdate update) {
  const std::uint64_t now = unix_seconds();
  const std::string line = live_log_line(update);
  const LiveStateKey key = live_state_word(update);
  bool changed = false;
  {
    auto held = co_await bridge.sessions_lock.lock();
    changed = live::merge_live_event(bridge.sessions, update, now, bridge.sessions_aged_at);
    // Sent while the lock is still held, so no other merge can slip in between this change and its
    // send.
    if (changed) send_sessions_locked(bridge);
  }
  if (changed && !line.empty()) append_hook_log(line);
  // Runs for an unchanged list too: a repeated state is still a sign of activity, and it must
  // outdate the timer armed before it.
  arm_quiet_timer(bridge, key.session_id, key.agent, key.state);
}

runtime::Task<std::vector<live::LiveSession>> sessions_snapshot(BridgeState& bridge) {
  const std::uint64_t now = unix_seconds();
  std::vector<live::LiveSession> copy;
  bool dropped = false;
  {
    auto held = co_await bridge.sessions_lock.lock();
    // One reading of the clock judges every row.
    const auto stale = [now](const live::LiveSession& row) { return !live::session_is_fresh(now, row); };
    dropped = bridge.sessions.erase_if(stale) > 0;
    // Copied after the erase and under the same lock, so the caller gets just the rows that were
    // kept.
    copy = bridge.sessions.rows();
    if (dropped) send_sessions_locked(bridge);
  }
  co_return copy;
}

}  // namespace tamboa::server
