#pragma once
// Saving the whole settings copy the settings page sends after every change,
// and making the running program follow it at once: approvals.json, ui.json,
// the running bridge, the display choice, the autostart entry, the tray,
// the Dorvel windows. A step that fails ends the save; the steps before it
// stay done.
#include "desktop/native/ipc/answer.hpp"
#include "desktop/native/ipc/arguments.hpp"
#include "desktop/native/settings/settings_host.hpp"
#include "desktop/native/settings/ui_settings.hpp"
#include "platform/runtime/task.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tamboa::settings {

inline constexpr std::string_view save_settings_name = "save_settings";

struct SaveArgs {
  std::string when_closed;
  std::vector<std::string> auto_run;
  std::string style;
  std::string mode;
  std::vector<bool> safety;
  std::vector<std::string> agent_modes;
  std::vector<bool> finish;
  std::string marks;
  std::string display_mode;
  std::string display_id;
  nlohmann::json dorvel;
  nlohmann::json alerts;
  nlohmann::json general;
  // Missing and null both mean none.
  std::optional<nlohmann::json> agent_mode_map;
  static constexpr auto fields = std::tuple{
      ipc::field("whenClosed", &SaveArgs::when_closed), ipc::field("autoRun", &SaveArgs::auto_run),
      ipc::field("style", &SaveArgs::style),            ipc::field("mode", &SaveArgs::mode),
      ipc::field("safety", &SaveArgs::safety),          ipc::field("agentModes", &SaveArgs::agent_modes),
      ipc::field("finish", &SaveArgs::finish),          ipc::field("marks", &SaveArgs::marks),
      ipc::field("displayMode", &SaveArgs::display_mode), ipc::field("displayId", &SaveArgs::display_id),
      ipc::field("dorvel", &SaveArgs::dorvel),          ipc::field("alerts", &SaveArgs::alerts),
      ipc::field("general", &SaveArgs::general),        ipc::field("agentModeMap", &SaveArgs::agent_mode_map),
  };
};

// The arguments as one record (not yet normalised), or the argument error
// that names the key which did not read.
platform::Result<UiSettings> decode_save_args(const SaveArgs& args);

// The whole save: null, or the text the page shows unchanged.
runtime::Task<ipc::Answer> save_settings(SettingsHost& host, SaveArgs args);

}  // namespace tamboa::settings
