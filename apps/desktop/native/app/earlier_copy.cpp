/*
 * Hands the wait to the platform layer with the given limit, 15 seconds by default, and returns
 * its result unchanged.
 */
#include "desktop/native/app/earlier_copy.hpp"

namespace tamboa::app {

platform::ProcessWait wait_for_earlier_copy(std::uint32_t pid, const EarlierCopyOptions& options) {
  return platform::wait_for_process_end(static_cast<platform::ProcessId>(pid), options.limit);
}

}  // namespace tamboa::app
