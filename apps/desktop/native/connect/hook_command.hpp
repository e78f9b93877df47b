#pragma once
// The hook command of a kind as the pages and the start-up work ask for
// it: hookbin's, with its one failure in the user's language.
#include <string>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/answer.hpp"

namespace tamboa::connect {

installers::Answer<std::string> hook_command(AgentKind kind);

}  // namespace tamboa::connect
