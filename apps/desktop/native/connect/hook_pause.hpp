#pragma once
// What the quit's hook pause needs of the installers: an agent's hook
// file, Grok's second hook file, the test for the program's own entries
// and their removal from one file (backed up first, in the configuration
// folder's backups).
#include <optional>
#include <string>

#include "adapters/agent_vocabulary.hpp"

namespace tamboa::connect {

// profile::config_path as text, or none when it cannot be resolved.
std::optional<std::string> pause_config_path(AgentKind agent);

// install::grok_other_location as text.
std::optional<std::string> pause_other_location(const std::string& path);

// Whether the file's text runs the program as a hook.
bool pause_has_own_hooks(const std::string& path);

// hook_match::remove_own_hooks: yes when the file was rewritten or removed.
bool pause_remove_own_hooks(const std::string& path);

}  // namespace tamboa::connect
