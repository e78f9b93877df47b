#pragma once
// The names of the programs that run now, as the agent watch and the quiet
// timers compare them with an agent's process names.
#include <string>
#include <vector>

namespace tamboa::platform {

// ASCII-lower-cased image names of the running processes, each once and
// sorted. A process counts under its command name, the last component of
// its first argument and of its program file, since agents that run on a
// script host show their own name only in some of these.
std::vector<std::string> running_process_names();

}  // namespace tamboa::platform
