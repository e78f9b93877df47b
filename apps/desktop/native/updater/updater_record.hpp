#pragma once
// What the update commands and the background check reach the rest of the
// program through: the settings, the blocking pool, the ways out to the
// windows and the tray, the open-card count and the quit. Made once by the
// application run (tests make their own); an empty seam does nothing.
#include "desktop/native/updater/update_check.hpp"
#include "desktop/native/updater/update_settings.hpp"
#include "platform/runtime/task.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::updater {

struct UpdaterRecord {
  UpdateSettings settings;
  runtime::Executor blocking;
  std::function<std::optional<std::filesystem::path>()> config_dir;
  std::function<std::string()> language;
  // `update_progress` goes to the Dorvel windows and the settings window.
  std::function<void(std::string_view event, const std::string& payload)> to_progress_windows;
  // `update_ready` goes to every window.
  std::function<void(std::string_view event, const std::string& payload)> to_every_window;
  std::function<void()> rebuild_tray;
  // Whether a card is open, read under the card list's lock.
  std::function<runtime::Task<bool>()> cards_open;
  // The program file that runs and the arguments it was started with.
  std::optional<std::filesystem::path> program;
  std::vector<std::string> started_with;
  // Ends the program 300 ms from now with the exit reason given.
  std::function<void(std::string_view reason)> quit_soon;
  // The background check's delays; tests pass milliseconds.
  BackgroundTimings timings{};
};

// The `update_progress` payload, or none for a phase that is not sent.
std::optional<std::string> progress_payload(std::string_view phase, std::optional<unsigned> percent);

// Sends one progress phase through the record.
void emit_progress(const UpdaterRecord& record, std::string_view phase, std::optional<unsigned> percent);
void emit_update_ready(const UpdaterRecord& record, const UpdateAnnouncement& announcement);

}  // namespace tamboa::updater
