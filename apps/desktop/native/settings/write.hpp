#pragma once
// Saving the settings: the document on disk is read, the keys the record
// owns are replaced, every other key keeps its value, and the whole
// document is written back in the pretty form of settings_json.hpp.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "desktop/native/settings/ui_settings.hpp"

namespace tamboa::settings {

// None on success, else the text to show the user ("err.settingsSave").
// A ui.json that is there but cannot be read fails the save; one that is
// not a JSON object is moved aside to ui.json.bad (and logged) first.
[[nodiscard]] std::optional<std::string> write_ui_settings(const UiSettings& settings);

// The document a save makes of `old` (the file's object, or empty).
nlohmann::ordered_json merged_settings_document(const nlohmann::ordered_json& old, const UiSettings& settings);

// {"id", "x", "y", "left"}; a coordinate that is not finite is null.
nlohmann::ordered_json serialize_desk_spot(const DeskSpotSaved& spot);

// The Dorvel section as the document holds it (the settings view shows the same).
nlohmann::ordered_json dorvel_object(const DorvelPrefs& d);

// The alerts section as the document holds it (the settings view shows the same).
nlohmann::ordered_json alerts_object(const AlertPrefs& a);

// {"on", "at"}.
nlohmann::ordered_json serialize_usage_warn(const UsageWarnPrefs& warn);

}  // namespace tamboa::settings
