#pragma once
// What the hook pause needs of the agent hook installers, which are not
// built yet: where an agent's hook file is, Grok's second location, and
// finding and removing the program's own entries. Until the installers
// replace them these find no file and remove nothing.
#include "adapters/agent_vocabulary.hpp"

#include <optional>
#include <string>

namespace tamboa::app::seams {

// Stands in for profile::config_path.
std::optional<std::string> hook_config_path(AgentKind agent);

// Stands in for install::grok_other_location.
std::optional<std::string> grok_other_location(const std::string& path);

// Whether the file holds any of the program's own hook entries.
bool has_own_hooks(const std::string& path);

// Stands in for hook_match::remove_own_hooks: true when entries were removed.
bool remove_own_hooks(const std::string& path);

}  // namespace tamboa::app::seams
