#pragma once
// The command-line modes whose work belongs to other subsystems: the
// removal of every agent's hooks (agent connection), and the status line
// (usage) and the updater's two finishing runs, which are not built yet:
// each of those says on standard error that it is not available and gives
// the exit code the entry passes on; their owners replace them.
#include <cstdint>

namespace tamboa::app::seams {

// Stands in for usage::statusline_mode; the entry ignores its result.
void statusline_mode();

// connect::remove_agent_hooks_mode; the entry exits 0 afterwards.
void remove_all_hooks();

// Stand in for updater::finish_update and updater::finish_rollback: 2 for
// the id 0 or the program's own, as the real ones answer; otherwise 1,
// since nothing was installed.
int finish_update(std::uint32_t pid);
int finish_rollback(std::uint32_t pid);

}  // namespace tamboa::app::seams
