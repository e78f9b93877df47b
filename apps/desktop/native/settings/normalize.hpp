#pragma once
// The one normalisation every settings record passes through after a load
// and before a save: each value is brought into its value set.
#include <string>
#include <string_view>

#include "bridge/config/agent_modes.hpp"
#include "desktop/native/settings/ui_settings.hpp"

namespace tamboa::settings {

// Never fails and reads no file; a normalised record comes out unchanged.
UiSettings normalize_settings_json(UiSettings settings);

// whenClosed and autoRun of the record replaced by the modes, spelled as the
// approvals.json writer spells them.
void take_agent_modes(const config::AgentModes& modes, UiSettings& settings);

// The text when it is exactly one of the four mode words, else "Use default".
std::string normalize_agent_mode(std::string_view text);

// "HH:MM" with two digits each, or `fallback` when the text is no valid time.
std::string parse_hh_mm(std::string_view text, std::string_view fallback);

}  // namespace tamboa::settings
