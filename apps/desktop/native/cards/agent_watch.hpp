#pragma once
// The agent watch from outside the hooks: restart rows go as soon as the
// process they wait for has ended; at most every scan spacing the running
// processes are read, their names handed to the bridge, and an agent host
// that has been gone for 10 s ends its sessions' busy states (or, for VS
// Code, its rows); a hand back of waiting requests plays "offline", at most
// once per ten minutes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/live/live_session.hpp"
#include "desktop/native/cards/road.hpp"
#include "platform/process_scan.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::sessions {

using ProcessScan = std::function<std::optional<std::vector<platform::ProcessEntry>>()>;

struct AgentWatchOptions {
  std::chrono::milliseconds tick{2000};
  // The least time between two full scans.
  std::chrono::milliseconds scan_spacing{5000};
  // The processes' source; empty: the system's process table. A scan that
  // answers none failed.
  ProcessScan scan{};
};

// How long a host must stay away before its sessions are settled.
inline constexpr std::uint64_t host_absence_secs = 10;

struct HostPresence {
  std::map<std::string, std::uint64_t, std::less<>> absent_since;  // Unix seconds
  std::set<std::string, std::less<>> reported;
};

// True exactly once per absence of at least 10 s; a clock that went back
// counts as no time passed.
bool track_host_presence(HostPresence& presence, std::string_view host, bool present, std::uint64_t now);

struct RestartEntry {
  std::string agent;
  std::uint32_t pid = 0;
  bool operator==(const RestartEntry&) const = default;
};

// The entries whose process still runs under one of the agent's own
// names, in their order.
std::vector<RestartEntry> watch_match_processes(const std::vector<RestartEntry>& entries,
                                                const std::vector<platform::ProcessEntry>& processes);

// Every "/" as "\", ASCII letters lower-cased: one form for path tests.
std::string normalize_path_slashes(std::string_view path);

enum class CodexProcess { none, cli, app };
CodexProcess codex_process(const platform::ProcessEntry& process);

enum class AntigravityKind { none, cli, ide, app };
AntigravityKind antigravity_kind(const platform::ProcessEntry& process);

struct GoneHost {
  std::string host;
  std::string agent;
  std::string surface;  // empty: any surface
  bool include_unsurfaced = true;
  bool set_idle = true;  // false: the rows are removed
  bool operator==(const GoneHost&) const = default;
};

// What the watch keeps from one scan to the next.
struct HostWatch {
  bool codex_app_seen = false;
  HostPresence presence;
};

// The hosts whose absence is acted on at this scan, in table order.
std::vector<GoneHost> host_check(HostWatch& watch, const std::vector<platform::ProcessEntry>& processes,
                                 std::uint64_t now);

// Settles the rows of a gone host; true when a row changed or went.
bool apply_gone_host(std::vector<live::LiveSession>& rows, const GoneHost& gone, std::uint64_t now_ms);

// The process names the bridge's quiet timers read: the stems in scan
// order, ASCII letters lower-cased.
std::vector<std::string> running_names(const std::vector<platform::ProcessEntry>& processes);

// Runs until the program ends; the road lives as long as the program.
runtime::Task<void> agent_watch_task(app::Road& road, AgentWatchOptions options = {});

}  // namespace tamboa::sessions
