#pragma once
// The command-line runs that finish an update or a rollback once the copy
// that started them (the process `pid`) has ended. Each answers the exit
// code the entry passes on: 2 at once for the id 0 or the program's own.
#include <cstdint>

namespace tamboa::updater {

int finish_update(std::uint32_t pid);
int finish_rollback(std::uint32_t pid);

}  // namespace tamboa::updater
