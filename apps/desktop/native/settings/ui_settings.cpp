/*
 * Looks words up in the fixed lists of the header, matching byte for byte, and builds the default
 * records from the member initialisers there.
 */
#include "desktop/native/settings/ui_settings.hpp"

#include <algorithm>

namespace tamboa::settings {

bool is_mode_agent(std::string_view key) {
  return std::find(mode_agents.begin(), mode_agents.end(), key) != mode_agents.end();
}

bool is_mode_word(std::string_view word) {
  return std::find(mode_words.begin(), mode_words.end(), word) != mode_words.end();
}

std::map<std::string, std::string> default_agent_mode_map() {
  std::map<std::string, std::string> map;
  // Each agent gets an entry, so a default map is never empty.
  for (std::string_view agent : mode_agents) map.emplace(agent, use_default);
  return map;
}

DorvelPrefs default_dorvel_prefs() { return {}; }

AlertPrefs default_alert_prefs() { return {}; }

}  // namespace tamboa::settings
