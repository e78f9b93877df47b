#pragma once
// The names of the programs that run now, as the agent watch and the quiet
// timers compare them with an agent's process names.
#include <cstdint>
#include <string>
#include <vector>

namespace tamboa::platform {

// ASCII-lower-cased image names of the running processes, each once and
// sorted. A process counts under its command name, the last component of
// its first argument and of its program file, since agents that run on a
// script host show their own name only in some of these.
std::vector<std::string> running_process_names();

// One running process: its id and the names it counts under (command name,
// first argument's and program file's last components; lower-cased, each
// once).
struct RunningProcess {
  std::int64_t pid = 0;
  std::vector<std::string> names;
};

// The running processes in the order the system lists them.
std::vector<RunningProcess> running_processes();

}  // namespace tamboa::platform
