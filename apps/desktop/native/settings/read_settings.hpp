#pragma once
// The reading rules of ui.json: a top-level member that is missing or of the
// wrong type takes its own default; a section ("dorvel", "alerts",
// "general") is read whole, and one bad member gives the whole section its
// defaults.
#include <map>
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

}  // namespace tamboa::settings
