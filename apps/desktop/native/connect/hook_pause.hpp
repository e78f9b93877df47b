#pragma once
// What the quit's hook pause needs of the installers: Grok's second hook
// file and the removal of the program's entries from one file (backed up
// first, in the configuration folder's backups).
#include <optional>
#include <string>

namespace tamboa::connect {

// install::grok_other_location as text.
std::optional<std::string> pause_other_location(const std::string& path);

// hook_match::remove_own_hooks: yes when the file was rewritten or removed.
bool pause_remove_own_hooks(const std::string& path);

}  // namespace tamboa::connect
