/*
 * Gives the kernel's id for the calling thread, not its pthread handle.
 */
#include "platform/thread_id.hpp"

#include <unistd.h>

namespace tamboa::platform {

std::uint32_t current_thread_id() { return static_cast<std::uint32_t>(::gettid()); }

}  // namespace tamboa::platform
