#pragma once
// The command-line modes whose work belongs to subsystems not built yet:
// the status line (usage), the removal of every agent's hooks (agent
// connection) and the updater's two finishing runs. Each says on standard
// error that it is not available and gives the exit code the entry passes
// on; the owners replace these with the real operations.
#include <cstdint>

namespace tamboa::app::seams {

// Stands in for usage::statusline_mode; the entry ignores its result.
void statusline_mode();

// Stands in for connect::remove_all_hooks; the entry ignores its result.
void remove_all_hooks();

// Stand in for updater::finish_update and updater::finish_rollback: 2 for
// the id 0 or the program's own, as the real ones answer; otherwise 1,
// since nothing was installed.
int finish_update(std::uint32_t pid);
int finish_rollback(std::uint32_t pid);

}  // namespace tamboa::app::seams
