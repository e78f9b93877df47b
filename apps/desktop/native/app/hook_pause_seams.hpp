#pragma once
// What the hook pause needs of the agent hook installers: the hook file of
// an agent, Grok's second location, the test for the program's own
// entries and their removal (backed up first).
#include "adapters/agent_vocabulary.hpp"

#include <optional>
#include <string>

namespace tamboa::app::seams {

// profile::config_path, or none when it cannot be resolved.
std::optional<std::string> hook_config_path(AgentKind agent);

// install::grok_other_location.
std::optional<std::string> grok_other_location(const std::string& path);

// Whether the file's text runs the program as a hook.
bool has_own_hooks(const std::string& path);

// hook_match::remove_own_hooks: yes when the file was rewritten or removed.
bool remove_own_hooks(const std::string& path);

}  // namespace tamboa::app::seams
