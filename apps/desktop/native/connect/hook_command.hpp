#pragma once
// The hook command of a kind as the pages and the start-up work ask for
// it: hookbin's, with its one failure in the user's language.
#include <string>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/answer.hpp"
#include "adapters/installers/hook_program.hpp"

namespace tamboa::connect {

installers::Answer<std::string> hook_command(AgentKind kind);
installers::Answer<std::string> hook_command(AgentKind kind, const hookbin::HookProgramOptions& options);

}  // namespace tamboa::connect
