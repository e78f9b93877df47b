#pragma once
// The bridge start-up task: once per run it settles bridge.json, starts the
// bridge (on a free port when the stored one is taken), sends a waiting
// crash report, applies the settings, stores the running bridge in AppState
// and starts the background work that lives on it.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/app/pending_crash_report.hpp"
#include "platform/runtime/task.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::app {

inline constexpr std::string_view bridge_failure_prefix = "bridge did not start: ";

// The defaults are the production figures.
struct BridgeStartupOptions {
  std::chrono::milliseconds card_wait{std::chrono::seconds(590)};
  std::chrono::milliseconds page_timeout{std::chrono::seconds(15)};
  CrashReportOptions crash_report;
  // The hook backup and repair thread's start; unset: the real one.
  std::function<void()> start_hook_repair;
};

// None on success; else the text of err.start (the cause is not kept). On a
// failure nothing is stored in AppState and no background work starts.
runtime::Task<std::optional<std::string>> bridge_startup(AppHandle app, BridgeStartupOptions options = {});

// The task wrapper: the start-up, and its failure as one line on standard
// error ("bridge did not start: <text>").
runtime::Task<void> bridge_startup_task(AppHandle app);

// Spawns the wrapper on the application's runtime and returns at once. A
// failure that escapes it (a thread that cannot be made) is recorded in
// crash.txt; the rest of the program goes on.
void spawn_bridge_startup(AppHandle app);

}  // namespace tamboa::app
