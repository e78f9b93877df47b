/*
 * Forks a child that gives up root, listens on a TCP port and counts what it receives. Two pipes
 * lead back to the parent: one carries the bound port once the child listens, the other the byte
 * total when it ends. Call start, connect to port(), then stop for the total; the destructor also
 * stops a child that still runs.
 */
#pragma once
// A TCP listener on 127.0.0.1 (or the IPv6 wildcard) owned by another user
// (nobody, 65534), run in a forked child. It accepts every connection and
// counts the bytes it receives, so a test can prove that none arrived.
// Needs root; start() reports false otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace tamboa::testing {

// The object owns a process and a pipe end, so it cannot be copied. A second start before stop
// would overwrite both and lose the first child.
class ForeignListener {
 public:
  ForeignListener() = default;
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;
  ~ForeignListener() { stop(); }

  // `port` 0 takes a free one. False when the child could not listen.
  bool start(bool v6_wildcard = false, std::uint16_t port = 0) {
    if (::geteuid() != 0) return false;
    int ports[2], done[2];
    if (::pipe(ports) != 0) return false;
    if (::pipe(done) != 0) return false;
    child_ = ::fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
      ::close(ports[0]);
      ::close(done[0]);
      // serve returns only when the child is done, and _exit then keeps it from running the
      // parent's remaining code or exit handlers.
      serve(v6_wildcard, port, ports[1], done[1]);
      ::_exit(0);
    }
    ::close(ports[1]);
    ::close(done[1]);
    result_ = done[0];
    std::uint16_t got = 0;
    // Waits for the child's report. Port 0 means that it could not listen; child_ stays set then,
    // so stop still reaps it.
    const bool ok = ::read(ports[0], &got, sizeof got) == sizeof got && got != 0;
    ::close(ports[0]);
    port_ = got;
    return ok;
  }

  std::uint16_t port() const { return port_; }

  // Stops the child; returns how many bytes it received in all.
  long stop() {
    // A repeated call returns the total already stored.
    if (child_ <= 0) return bytes_;
    ::kill(child_, SIGTERM);
    long total = 0;
    // Blocks until the child, woken by the signal, writes its total or ends.
    if (::read(result_, &total, sizeof total) == sizeof total) bytes_ = total;
    ::close(result_);
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
    return bytes_;
  }

 private:
  static volatile sig_atomic_t stopping;

  static void serve(bool v6, std::uint16_t port, int port_out, int done_out) {
    struct sigaction sa {};
    // Installed before the port is reported, so once start has succeeded a SIGTERM ends the loop
    // and the total still gets written.
    sa.sa_handler = [](int) { stopping = 1; };
    ::sigaction(SIGTERM, &sa, nullptr);
    std::uint16_t bound = 0;
    int fd = -1;
    // The group goes first, because without root the process could no longer change it.
    if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) {
      fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
      const int on = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_storage addr{};
      socklen_t len = 0;
      if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_any;
        a->sin6_port = htons(port);
        // With this off, the IPv6 wildcard also takes IPv4 connections.
        const int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        len = sizeof *a;
      } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        len = sizeof *a;
      }
      if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd, 64) == 0 &&
          ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        bound = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                         : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
      }
    }
    (void)!::write(port_out, &bound, sizeof bound);
    long total = 0;
    std::vector<pollfd> fds{{fd, POLLIN, 0}};
    while (bound != 0 && !stopping) {
      // The 50 ms limit covers a signal that lands between the check of stopping and the poll.
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      // Goes by index because push_back may move the array. An entry added in this pass has no
      // events yet and is skipped.
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        if (i == 0) {
          const int c = ::accept(fd, nullptr, nullptr);
          if (c >= 0) fds.push_back({c, POLLIN, 0});
          continue;
        }
        char buf[4096];
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          total += n;
        } else {
          ::close(fds[i].fd);
          // poll ignores a negative descriptor, so the entry can stay in place.
          fds[i].fd = -1;
        }
      }
    }
    (void)!::write(done_out, &total, sizeof total);
  }

  pid_t child_ = -1;
  int result_ = -1;
  std::uint16_t port_ = 0;
  long bytes_ = 0;
};

// Only the child's copy is ever set, so the parent can start another listener later.
inline volatile sig_atomic_t ForeignListener::stopping = 0;

}  // namespace tamboa::testing
