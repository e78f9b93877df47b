#pragma once
// What the hook pause needs of the agent hook installers. The hook file of
// an agent and the test for the program's own entries come from the
// installers; Grok's second location and the removal are not built there
// yet, so until they are these find no second file and remove nothing.
#include "adapters/agent_vocabulary.hpp"

#include <optional>
#include <string>

namespace tamboa::app::seams {

// profile::config_path, or none when it cannot be resolved.
std::optional<std::string> hook_config_path(AgentKind agent);

// Stands in for install::grok_other_location: none.
std::optional<std::string> grok_other_location(const std::string& path);

// Whether the file's text runs the program as a hook.
bool has_own_hooks(const std::string& path);

// Stands in for hook_match::remove_own_hooks: removes nothing, false.
bool remove_own_hooks(const std::string& path);

}  // namespace tamboa::app::seams
