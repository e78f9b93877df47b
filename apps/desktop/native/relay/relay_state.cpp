#include "desktop/native/relay/relay_state.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace tamboa::relay {

void SocketSlot::store(int fd) {
  std::lock_guard lock(mutex_);
  // Left by an earlier connection: only released, never shut down.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void SocketSlot::shut() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
  fd_ = -1;
}

bool SocketSlot::holds() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

void close_socket(RelayState& state) { state.socket.shut(); }

}  // namespace tamboa::relay
