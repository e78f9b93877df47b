/*
 * Runs the command-line modes: hook removal goes to the agent connection code, while the others
 * write a notice to standard error.
 */
#include "desktop/native/app/mode_seams.hpp"

#include "desktop/native/connect/remove_hooks.hpp"
#include "platform/posix_io.hpp"

#include <unistd.h>

#include <string>

namespace tamboa::app::seams {
namespace {

void not_available(std::string_view what) {
  platform::write_all(STDERR_FILENO, "tam-boa-desktop: " + std::string(what) + " is not available in this build\n");
}

int finish(std::uint32_t pid, std::string_view what) {
  // Checked before the notice: 0 or the program's own id gives 2 and writes nothing; another id
  // writes the notice and gives 1.
  if (pid == 0 || pid == static_cast<std::uint32_t>(::getpid())) return 2;
  not_available(what);
  return 1;
}

}  // namespace

void statusline_mode() { not_available("--claude-statusline"); }
void remove_all_hooks() { connect::remove_agent_hooks_mode(); }
int finish_update(std::uint32_t pid) { return finish(pid, "--finish-update"); }
int finish_rollback(std::uint32_t pid) { return finish(pid, "--finish-rollback"); }

}  // namespace tamboa::app::seams
