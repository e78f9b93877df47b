#include "desktop/native/hook_mode/reply_output.hpp"

#include "platform/posix_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tamboa::hook_mode {

void hold_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) ::close(null);
  }
}

void write_streams(std::string_view out, std::string_view err, int out_fd, int err_fd) {
  platform::write_all(out_fd, out);
  if (!err.empty()) platform::write_all(err_fd, err);
}

int process_exit_code(std::int32_t code) { return code >= 0 && code <= 255 ? code : 1; }

}  // namespace tamboa::hook_mode
