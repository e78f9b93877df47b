#pragma once
// The end of every hook run: the reply's bytes on standard output and
// standard error, one hooks.log line, a bounded wait for the log writer,
// and the reply's exit code.
#include <cstdint>
#include <string_view>

namespace tamboa::hook_mode {

// Puts /dev/null on any of descriptors 0, 1 and 2 that the caller left
// closed, so no file the run opens later takes a standard stream's number
// and receives the reply. Called first thing.
void hold_standard_streams();

// Standard output always (an empty text writes nothing), standard error
// only when there is something to say.
void write_streams(std::string_view out, std::string_view err, int out_fd = 1, int err_fd = 2);

// A code outside 0..255 becomes 1, so a failure never wraps to success.
int process_exit_code(std::int32_t code);

}  // namespace tamboa::hook_mode
