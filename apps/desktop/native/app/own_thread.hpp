#pragma once
// Runs a job on a thread of its own with a given stack size and waits for it.
#include <cstddef>
#include <functional>

namespace tamboa::app {

inline constexpr std::size_t configuration_stack = 8u << 20;

// False when the thread could not be started (the job did not run).
bool run_on_own_thread(std::size_t stack_size, const std::function<void()>& job);

}  // namespace tamboa::app
