/*
 * Writes a finished reply to its two descriptors and turns its exit code into one a process can
 * report, so 256 becomes 1.
 */
#include "desktop/native/hook_mode/reply_output.hpp"

#include "platform/posix_io.hpp"


namespace tamboa::hook_mode {

void hold_standard_streams() { platform::hold_standard_streams(); }

void write_streams(std::string_view out, std::string_view err, int out_fd, int err_fd) {
  platform::write_all(out_fd, out);
  if (!err.empty()) platform::write_all(err_fd, err);
}

int process_exit_code(std::int32_t code) { return code >= 0 && code <= 255 ? code : 1; }

}  // namespace tamboa::hook_mode
