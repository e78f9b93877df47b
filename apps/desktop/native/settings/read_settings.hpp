#pragma once
// The reading rules of ui.json: a top-level member that is missing or of the
// wrong type takes its own default; a section ("dorvel", "alerts",
// "general") is read whole, and one bad member gives the whole section its
// defaults.
#include <map>
#include <optional>
#include <string>

#include "desktop/native/settings/settings_json.hpp"
#include "desktop/native/settings/ui_settings.hpp"

namespace tamboa::settings {

// An object gives each member with a text value under its own key; an array
// gives its first eleven text elements under the agents in list order.
std::map<std::string, std::string> read_agent_mode_map(const Document& value);

// Every field but whenClosed and autoRun, from a document that is an object;
// from anything else the record keeps its defaults.
void read_settings_document(const Document& document, UiSettings& settings);

// The sections as the save command gets them: an object whose members are
// taken by name (unknown ones ignored, missing ones at their defaults);
// none when the value is no object or a member has the wrong type or range.
std::optional<DorvelPrefs> deserialize_dorvel_prefs(const Document& value);
std::optional<AlertPrefs> serde_alert_prefs(const Document& value);
std::optional<GeneralPrefs> serde_general_prefs(const Document& value);
// An object whose member values are all texts; none for anything else.
std::optional<std::map<std::string, std::string>> deserialize_agent_mode_map(const Document& value);

}  // namespace tamboa::settings
