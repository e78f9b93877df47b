#pragma once
// Whether an agent file holds the program's hook for every event its kind
// needs: plain substring tests on the whole text, per the kind's row.
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"

namespace tamboa::profile {

// `further` are, for cline, the texts of its five per-event scripts in the
// order of cline_script_files; for every other kind they are not read.
bool hook_events_present(AgentKind kind, std::string_view text, const std::vector<std::string>& further);

}  // namespace tamboa::profile
