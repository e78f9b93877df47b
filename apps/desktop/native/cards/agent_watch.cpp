/*
 * Keeps the bridge's live session rows in step with the processes that run on the machine. A task
 * wakes at each tick, takes a snapshot of the rows and, when a scan is due or a row waits for a
 * restart, lists the processes. Restart rows without a matching process are removed; a host that
 * stays away long enough has its rows set idle or removed. The host state lives in the task's
 * `HostWatch` from scan to scan, and the rows are changed only under `sessions_lock`.
 */
#include "desktop/native/cards/agent_watch.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "adapters/capabilities/capability.hpp"
#include "adapters/installers/offline_cue.hpp"
#include "adapters/live/session_state.hpp"
#include "adapters/live/text_shapers.hpp"
#include "adapters/live/timestamps.hpp"
#include "bridge/diag/log_writer.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/session_sends.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/sleep.hpp"
#include "platform/text.hpp"

namespace tamboa::sessions {
namespace {

using Clock = std::chrono::steady_clock;

// Rows in this state are left to `restart_check`; `apply_gone_host` passes them over.
constexpr std::string_view restart_state = live::state_word(live::SessionState::restart_to_link);

// A stem names a word when, trimmed, it equals the word in any ASCII case.
bool stem_is(std::string_view stem, std::string_view word) {
  // Only the stem is folded, so `word` must be given in lower case.
  return text::ascii_lower(text::trim(stem)) == word;
}

bool any_stem(const std::vector<platform::ProcessEntry>& processes, std::string_view word) {
  return std::any_of(processes.begin(), processes.end(),
                     [&](const platform::ProcessEntry& p) { return stem_is(p.stem, word); });
}

bool holds(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != std::string_view::npos; }

// Keeps the agent and number of each row that has a restart number; `watch_match_processes`
// compares that number with process ids.
std::vector<RestartEntry> restart_entries(const std::vector<live::LiveSession>& rows) {
  std::vector<RestartEntry> out;
  for (const auto& row : rows) {
    if (const auto n = live::restart_row_number(row)) out.push_back({row.agent, *n});
  }
  return out;
}

std::uint64_t unix_seconds() { return live::now_ms() / 1000; }

// Several hand backs between two ticks give one check; the cue keeps its
// ten-minute spacing with the start-up repair's. `seen`: the count of hand
// backs at the watch's previous tick.
void offline_check(app::Road& road, std::uint64_t& seen) {
  const std::uint64_t count = server::hand_back_count();
  if (std::exchange(seen, count) == count) return;
  install::play_offline_cue_once(live::now_ms(), [&road] {
    if (road.seams.play_cue) road.seams.play_cue("offline");
  });
}

// Only rows with a restart number can go, and such a row stays when its agent and number are among
// the backed entries. The matching is done before the lock is taken, and the page is sent the
// sessions only if a row went.
runtime::Task<void> restart_check(server::BridgeState& bridge, const std::vector<RestartEntry>& entries,
                                  const std::vector<platform::ProcessEntry>& processes) {
  const auto backed = watch_match_processes(entries, processes);
  auto held = co_await bridge.sessions_lock.lock();
  const auto removed = bridge.sessions.erase_if([&](const live::LiveSession& row) {
    const auto n = live::restart_row_number(row);
    if (!n) return false;
    return std::find(backed.begin(), backed.end(), RestartEntry{row.agent, *n}) == backed.end();
  });
  if (removed > 0) server::send_sessions_locked(bridge);
}

runtime::Task<void> settle_hosts(server::BridgeState& bridge, HostWatch& watch,
                                 const std::vector<platform::ProcessEntry>& processes) {
  {
    // The names are built before the mutex is taken, and the block releases it before the first
    // co_await below: a std::mutex must be unlocked by the thread that locked it, and a coroutine
    // may resume on another.
    auto names = running_names(processes);
    std::lock_guard held(bridge.process_names_mutex);
    bridge.process_names = std::move(names);
  }
  for (const GoneHost& gone : host_check(watch, processes, unix_seconds())) {
    bool changed = false;
    {
      auto held = co_await bridge.sessions_lock.lock();
      changed = apply_gone_host(bridge.sessions.edit(), gone, live::now_ms());
      if (changed) server::send_sessions_locked(bridge);
    }
    // Written after the block above has released `sessions_lock`, so the log write does not hold
    // up other users of the rows.
    if (changed) diag::append_log(platform::LogFile::hooks, "gone agent=" + live::log_token(gone.agent));
  }
}

}  // namespace

// Returns true once per absence. If a host is first missed at 100, the first call at or after 100
// + `host_absence_secs` returns true and later ones false, until the host is seen again and both
// records are cleared. A host that has not been seen at all is timed from the first call in the
// same way.
bool track_host_presence(HostPresence& presence, std::string_view host, bool present, std::uint64_t now) {
  if (present) {
    if (const auto found = presence.absent_since.find(host); found != presence.absent_since.end()) {
      presence.absent_since.erase(found);
    }
    if (const auto found = presence.reported.find(host); found != presence.reported.end()) {
      presence.reported.erase(found);
    }
    return false;
  }
  auto since = presence.absent_since.find(host);
  if (since == presence.absent_since.end()) since = presence.absent_since.emplace(std::string(host), now).first;
  // The times are unsigned, so a clock set back counts as no time away instead of wrapping to a
  // huge one.
  const std::uint64_t away = now > since->second ? now - since->second : 0;
  if (away < host_absence_secs) return false;
  // The insertion succeeds only the first time, which makes the report a single one.
  return presence.reported.emplace(std::string(host)).second;
}

// The process id alone is not enough, since the system may give it to another program later; the
// stem must also be one of the agent's markers.
std::vector<RestartEntry> watch_match_processes(const std::vector<RestartEntry>& entries,
                                                const std::vector<platform::ProcessEntry>& processes) {
  std::vector<RestartEntry> out;
  for (const auto& entry : entries) {
    const auto markers = capabilities::agent_markers(entry.agent);
    const bool backed = std::any_of(processes.begin(), processes.end(), [&](const platform::ProcessEntry& p) {
      if (p.pid != entry.pid) return false;
      const std::string stem = text::ascii_lower(text::trim(p.stem));
      return !stem.empty() && std::find(markers.begin(), markers.end(), stem) != markers.end();
    });
    if (backed) out.push_back(entry);
  }
  return out;
}

// Lets one set of backslash patterns serve both path styles: "C:/Tools/Bin/" becomes
// "c:\tools\bin\".
std::string normalize_path_slashes(std::string_view path) {
  std::string out = text::ascii_lower(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// A process whose path is blank counts as the command line, as does one with a "bin" folder in its
// path; other "codex" stems are the app.
CodexProcess codex_process(const platform::ProcessEntry& process) {
  if (!stem_is(process.stem, "codex")) return CodexProcess::none;
  if (text::trim(process.path).empty()) return CodexProcess::cli;
  const std::string path = normalize_path_slashes(process.path);
  if (holds(path, "\\openai\\codex\\bin\\") || holds(path, "\\bin\\")) return CodexProcess::cli;
  return CodexProcess::app;
}

// The order of the tests matters. A command-line path wins even over the IDE's own stem, and the
// app is what remains when neither path nor stem says otherwise: "antigravity" under
// "/opt/antigravity-ide/" is the IDE, under "/opt/other/" the app.
AntigravityKind antigravity_kind(const platform::ProcessEntry& process) {
  const bool ide_stem = stem_is(process.stem, "antigravity ide");
  if (!ide_stem && !stem_is(process.stem, "agy") && !stem_is(process.stem, "antigravity")) {
    return AntigravityKind::none;
  }
  const std::string path = normalize_path_slashes(process.path);
  if (holds(path, "antigravity-cli") || holds(path, "\\cli\\")) return AntigravityKind::cli;
  if (ide_stem) return AntigravityKind::ide;
  if (holds(path, "antigravity-ide") || holds(path, "antigravity ide")) return AntigravityKind::ide;
  return AntigravityKind::app;
}

// Returns the hosts whose absence has just become long enough. `watch` must be the same object at
// each scan, as it holds the absence times; `now` is in seconds.
std::vector<GoneHost> host_check(HostWatch& watch, const std::vector<platform::ProcessEntry>& processes,
                                 std::uint64_t now) {
  bool codex_app = false, codex_cli = false;
  bool agy_ide = false, agy_app = false, agy_cli = false;
  for (const auto& p : processes) {
    switch (codex_process(p)) {
      case CodexProcess::app: codex_app = true; break;
      case CodexProcess::cli: codex_cli = true; break;
      case CodexProcess::none: break;
    }
    switch (antigravity_kind(p)) {
      case AntigravityKind::ide: agy_ide = true; break;
      case AntigravityKind::app: agy_app = true; break;
      case AntigravityKind::cli: agy_cli = true; break;
      case AntigravityKind::none: break;
    }
  }
  // Stays set on later scans, so once the app has been seen, a command-line Codex that still runs
  // cannot hide that the app has closed.
  if (codex_app) watch.codex_app_seen = true;
  // Until the app has been seen once, a running command-line Codex stands
  // for it.
  const bool codex_present = codex_app || (codex_cli && !watch.codex_app_seen);

  struct Row {
    GoneHost gone;
    bool present;
  };
  // Codex and Antigravity use the flags gathered above, because one stem can belong to several
  // hosts there; the other hosts are told by stem alone.
  const Row table[] = {
      {{"cursor", "cursor", "", true, true}, any_stem(processes, "cursor")},
      {{"vscode", "vscode", "", true, false}, any_stem(processes, "code")},
      {{"windsurf", "windsurf", "", true, true}, any_stem(processes, "windsurf")},
      {{"codex-app", "codex", "app", !codex_cli, true}, codex_present},
      {{"claude-desktop", "claude", "", true, true}, any_stem(processes, "claude")},
      {{"antigravity-ide", "antigravity", "ide", !(agy_app || agy_cli), true}, agy_ide},
      {{"antigravity", "antigravity", "app", false, true}, agy_app},
  };
  std::vector<GoneHost> out;
  // The call has to be made for present hosts too, since that is what clears their absence.
  for (const Row& row : table) {
    if (track_host_presence(watch.presence, row.gone.host, row.present, now)) out.push_back(row.gone);
  }
  return out;
}

// Returns whether a row was changed or removed. A row without a surface matches only if
// `include_unsurfaced` is set, and a `gone` without a surface matches rows of its agent on any
// surface. The caller must hold the lock on the rows.
bool apply_gone_host(std::vector<live::LiveSession>& rows, const GoneHost& gone, std::uint64_t now_ms) {
  auto matches = [&](const live::LiveSession& row) {
    if (row.agent != gone.agent || row.state == restart_state) return false;
    if (row.surface.empty()) return gone.include_unsurfaced;
    return gone.surface.empty() || gone.surface == row.surface;
  };
  // Removal takes the matching rows in any state but restart, whereas the idle path below touches
  // busy rows only, so rows already at rest keep their update time.
  if (!gone.set_idle) return std::erase_if(rows, matches) > 0;
  bool changed = false;
  for (auto& row : rows) {
    if (!matches(row) || !live::is_busy_state(row.state)) continue;
    row.state = "idle";
    row.detail.clear();
    row.cue.reset();
    row.updated_at = now_ms / 1000;
    row.updated_at_ms = now_ms;
    changed = true;
  }
  return changed;
}

// One name per process, in scan order and with duplicates kept; the stems are lower-cased but not
// trimmed.
std::vector<std::string> running_names(const std::vector<platform::ProcessEntry>& processes) {
  std::vector<std::string> out;
  out.reserve(processes.size());
  for (const auto& p : processes) out.push_back(text::ascii_lower(p.stem));
  return out;
}

// Runs without an end of its own. `road` is held by reference and must outlive the task.
runtime::Task<void> agent_watch_task(app::Road& road, AgentWatchOptions options) {
  ProcessScan scan = options.scan ? options.scan : ProcessScan(&platform::scan_processes);
  HostWatch watch;
  std::uint64_t seen_hand_backs = 0;
  // The first tick scans.
  Clock::time_point last_scan = Clock::now() - options.scan_spacing;
  for (;;) {
    // Sleeping at the top means that the `continue` for a missing bridge also waits a tick instead
    // of spinning.
    co_await runtime::sleep_for(options.tick);
    {
      // The slot stays locked while `bridge` is in use, and the block frees it before the offline
      // check. Without a bridge that check is skipped as well, and its count is compared at a
      // later tick.
      auto slot = co_await road.running_bridge.lock();
      server::BridgeState* bridge = app::bridge_in(*slot);
      if (bridge == nullptr) continue;
      auto snapshot = server::sessions_snapshot(*bridge);
      const auto rows = co_await std::move(snapshot);
      const auto entries = restart_entries(rows);
      const bool scan_due = Clock::now() - last_scan >= options.scan_spacing;
      // Restart rows call for a scan at every tick; the host check keeps to `scan_spacing` even
      // then.
      if (scan_due || !entries.empty()) {
        // The scan runs on the blocking pool so that it does not stall the runtime. It may borrow
        // `scan`, which lives in this coroutine until the result is awaited.
        auto scanning = runtime::run_blocking(road.blocking, [&scan] { return scan(); });
        const auto processes = co_await std::move(scanning);
        // A scan that failed tells nothing: no row goes, no host is missed
        // and the bridge keeps the names it had.
        if (processes) {
          if (!entries.empty()) co_await restart_check(*bridge, entries, *processes);
          if (scan_due) {
            // Set only after a scan that succeeded, so a failed one is tried again at the next
            // tick.
            last_scan = Clock::now();
            co_await settle_hosts(*bridge, watch, *processes);
          }
        }
      }
    }
    offline_check(road, seen_hand_backs);
  }
}

}  // namespace tamboa::sessions
