#pragma once
// A blocking client that sends bytes exactly as given on one connection to
// 127.0.0.1 and reads until the server closes or the limit passes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace tamboa::testing {

struct RawExchange {
  std::chrono::milliseconds limit{5000};
  bool half_close = false;            // shut the sending side once the bytes are out
  bool* closed_by_server = nullptr;   // set when the server ended the connection
};

// A connected socket to 127.0.0.1:port, or -1.
inline int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

inline std::string raw_exchange(std::uint16_t port, const std::string& bytes, RawExchange how = {}) {
  const int fd = connect_loopback(port);
  if (fd < 0) return "connect failed";
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (how.half_close) ::shutdown(fd, SHUT_WR);
  std::string reply;
  const auto until = std::chrono::steady_clock::now() + how.limit;
  bool closed = false;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      closed = true;
      break;
    }
    reply.append(buf, static_cast<std::size_t>(n));
  }
  if (how.closed_by_server) *how.closed_by_server = closed;
  ::close(fd);
  return reply;
}

}  // namespace tamboa::testing
