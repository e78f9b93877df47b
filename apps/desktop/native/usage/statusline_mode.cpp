#include "desktop/native/usage/statusline_mode.hpp"

#include "platform/posix_io.hpp"

#include <unistd.h>

namespace tamboa::usage {

// Says on standard error that the status line is not part of this build;
// nothing is read or stored.
void statusline_mode() {
  platform::write_all(STDERR_FILENO, "tam-boa-desktop: --claude-statusline is not available in this build\n");
}

}  // namespace tamboa::usage
