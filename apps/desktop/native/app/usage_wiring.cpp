/*
 * Connects the usage meter to the program: its events go to the Dorvel windows and its cues to the
 * sound player.
 */
#include "desktop/native/app/usage_wiring.hpp"

#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/sound/play_cue.hpp"
#include "desktop/native/usage/usage_meter.hpp"

namespace tamboa::app {

void make_usage_record(AppHandle& app) {
  if (app.runtime == nullptr) return;
  auto* record = new usage::UsageRecord();
  record->blocking = app.runtime->blocking_executor();
  record->to_dorvel_windows = [app](std::string_view event, const std::string& payload) {
    windows::emit_to_all_dorvel_windows(app, event, payload);
  };
  // The player pointer is read now, not at each cue, so app.sound must be set before this call.
  record->play_cue = [player = app.sound](std::string_view cue) {
    if (player != nullptr) sound::play_cue(*player, cue);
  };
  app.usage = record;
}

}  // namespace tamboa::app
