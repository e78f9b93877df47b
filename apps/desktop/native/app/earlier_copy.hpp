#pragma once
// Waiting for the copy that relaunched this one (the updater passes its own
// process id after --wait-for) to end, at most a fixed time.
#include "platform/process_wait.hpp"

#include <chrono>
#include <cstdint>

namespace tamboa::app {

struct EarlierCopyOptions {
  std::chrono::milliseconds limit{15000};
};

// Whatever happens (ended, time limit, no such process) the start goes on;
// nothing is logged.
platform::ProcessWait wait_for_earlier_copy(std::uint32_t pid, const EarlierCopyOptions& options = {});

}  // namespace tamboa::app
