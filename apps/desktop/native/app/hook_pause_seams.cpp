#include "desktop/native/app/hook_pause_seams.hpp"

namespace tamboa::app::seams {

std::optional<std::string> hook_config_path(AgentKind) { return std::nullopt; }
std::optional<std::string> grok_other_location(const std::string&) { return std::nullopt; }
bool has_own_hooks(const std::string&) { return false; }
bool remove_own_hooks(const std::string&) { return false; }

}  // namespace tamboa::app::seams
