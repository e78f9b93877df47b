#include "desktop/native/updater/finishing.hpp"

#include "platform/posix_io.hpp"

#include <unistd.h>

#include <string>
#include <string_view>

namespace tamboa::updater {
namespace {

// Nothing is installed: the system installer runs are not part of this
// build, which says so on standard error and answers 1.
int finish(std::uint32_t pid, std::string_view mode) {
  if (pid == 0 || pid == static_cast<std::uint32_t>(::getpid())) return 2;
  platform::write_all(STDERR_FILENO, "tam-boa-desktop: " + std::string(mode) + " is not available in this build\n");
  return 1;
}

}  // namespace

int finish_update(std::uint32_t pid) { return finish(pid, "--finish-update"); }
int finish_rollback(std::uint32_t pid) { return finish(pid, "--finish-rollback"); }

}  // namespace tamboa::updater
