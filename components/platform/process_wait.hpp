#pragma once
// Waiting for another process to end, with a time limit.
#include "platform/process.hpp"

#include <chrono>

namespace tamboa::platform {

enum class ProcessWait {
  ended,       // the process ended (or had ended) within the limit
  timed_out,   // still running at the limit
  not_opened,  // no such process, or it cannot be watched
};

// Watches the process through a pidfd (no signal, no ptrace, no polling of
// /proc), so the answer is right even when its id is reused afterwards.
ProcessWait wait_for_process_end(ProcessId pid, std::chrono::milliseconds limit);

}  // namespace tamboa::platform
