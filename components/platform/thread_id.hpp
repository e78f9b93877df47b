#pragma once
// The calling thread's system identifier, never 0.
#include <cstdint>

namespace tamboa::platform {

std::uint32_t current_thread_id();

}  // namespace tamboa::platform
