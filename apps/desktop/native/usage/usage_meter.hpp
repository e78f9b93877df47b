#pragma once
// The usage meter: one long-running task, started once by the bridge
// start-up, that sends Codex's and Claude Code's usage to the Dorvel
// windows every minute and warns when a Codex window passes a level the
// user chose; and the page's usage_snapshot command.
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/native/ipc/command.hpp"
#include "desktop/native/usage/codex_usage.hpp"
#include "desktop/native/usage/usage_warnings.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::usage {

// Made once by the application run (tests make their own); a seam left
// empty does nothing.
struct UsageRecord {
  // Where the file reading runs.
  runtime::Executor blocking;
  // Emits the event with its JSON payload to every Dorvel window, the main
  // one first, leaving out a mirror still being created.
  std::function<void(std::string_view event, const std::string& payload)> to_dorvel_windows;
  // Plays a cue at the settings' pack and volume.
  std::function<void(std::string_view cue)> play_cue;
  // Codex's sessions folder; codex_sessions_folder() unless set.
  std::function<std::filesystem::path()> sessions_folder;
  // After each cycle's work.
  std::chrono::milliseconds pause{60'000};
  // The screen-capture consent store's listing as the registry tool prints
  // it; Linux has no such store, so the program leaves it empty and
  // screen_shared answers false without running anything.
  std::function<std::string()> capture_consent_listing;
  CodexCache codex;
  WarnedLevels warned;
};

// One event to every Dorvel window; failures are not reported.
void emit_to_dorvels(const UsageRecord& record, std::string_view event, const nlohmann::json& payload);

// The Codex scan and its snapshot, blocking.
nlohmann::json codex_usage_blocking(UsageRecord& record);

// The cycles, the first at once, each followed by the pause; never returns.
runtime::Task<void> usage_task(UsageRecord& record);

// [Codex's snapshot now, Claude Code's unknown form]: Claude Code's real
// figures come only with the loop's next usage-update.
nlohmann::json usage_snapshot_blocking(UsageRecord& record);

runtime::Task<ipc::Answer> usage_snapshot_command(UsageRecord& record, ipc::NoArgs);

// Whether a program is capturing the screen, from the consent listing.
bool screen_shared_blocking(const UsageRecord& record);

runtime::Task<ipc::Answer> screen_shared_command(UsageRecord& record, ipc::NoArgs);

std::span<const ipc::Command<UsageRecord>> usage_commands();

}  // namespace tamboa::usage
