/*
 * Builds one JSON object from the settings record, member by member, and dumps it as a single
 * line. The order of the assignments is the order of the keys in the text, so moving a line
 * changes the output.
 */
#include "desktop/native/settings/settings_view.hpp"

#include "desktop/native/settings/write.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tamboa::settings {
namespace {

using Json = nlohmann::ordered_json;

// Starting from Json::array() makes an empty list come out as [] and not null. The bool copy turns
// the vector's proxy element into a plain value.
Json flags(const std::vector<bool>& values) {
  Json out = Json::array();
  for (bool value : values) out.push_back(value);
  return out;
}

Json general_view(const GeneralPrefs& g) {
  Json out = Json::object();
  out["startWithWindows"] = g.start_with_windows;
  out["openAfterUpdate"] = g.open_after_update;
  out["language"] = g.language;
  out["crashReports"] = g.crash_reports;
  out["checkUpdates"] = g.check_updates.value_or(true);
  return out;
}

}  // namespace

std::string settings_view_json(const UiSettings& s) {
  Json map = Json::object();
  for (const auto& [agent, mode] : s.agent_mode_map) map[agent] = mode;
  Json out = Json::object();
  out["whenClosed"] = s.when_closed;
  out["autoRun"] = s.auto_run;
  out["style"] = s.style;
  out["mode"] = s.mode;
  out["safety"] = flags(s.safety);
  out["agentModes"] = s.agent_modes;
  out["agentModeMap"] = std::move(map);
  out["finish"] = flags(s.finish);
  out["marks"] = s.marks;
  out["displayMode"] = s.display_mode;
  out["displayId"] = s.display_id;
  out["sampleModesMigrated"] = s.sample_modes_migrated;
  out["dorvel"] = dorvel_object(s.dorvel);
  out["alerts"] = alerts_object(s.alerts);
  out["general"] = general_view(s.general);
  // The replace handler writes U+FFFD for broken UTF-8, where the default handler would throw.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tamboa::settings
