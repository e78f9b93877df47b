// Opens many connections to a bridge on 127.0.0.1 and holds them, as a
// careless or hostile local program would; optionally as another user and
// with the same bytes sent on each.
//
//   flood_client --port P --count N [--uid U] [--send FILE] [--hold-ms MS]
//
// Prints "open K" once the connections are made (K that succeeded), then
// "sent K" once each has sent FILE's bytes or failed (K that sent it all),
// then holds them until the hold time passes or it is stopped. Every wait
// is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
  int port = 0;
  int count = 0;
  int uid = -1;
  std::string send;
  std::chrono::milliseconds hold{60000};
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--port") {
      options.port = std::atoi(value);
    } else if (flag == "--count") {
      options.count = std::atoi(value);
    } else if (flag == "--uid") {
      options.uid = std::atoi(value);
    } else if (flag == "--hold-ms") {
      options.hold = std::chrono::milliseconds(std::atoi(value));
    } else if (flag == "--send") {
      std::ifstream in(value, std::ios::binary);
      if (!in) return false;
      options.send.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      return false;
    }
  }
  return options.port > 0 && options.count > 0;
}

struct Link {
  int fd = -1;
  bool connected = false;
  bool done = false;  // sent everything, or failed
  std::size_t sent = 0;
};

int nonblocking_socket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: flood_client --port P --count N [--uid U] [--send FILE] [--hold-ms MS]\n");
    return 2;
  }
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  if (options.uid >= 0) {
    const auto id = static_cast<uid_t>(options.uid);
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0 || ::getuid() != id) {
      std::perror("flood_client: dropping to the other user");
      return 1;
    }
  }

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(options.port));

  std::vector<Link> links(static_cast<std::size_t>(options.count));
  for (auto& link : links) {
    link.fd = nonblocking_socket();
    if (link.fd < 0) continue;
    const int rc = ::connect(link.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc == 0) link.connected = true;
    if (rc != 0 && errno != EINPROGRESS) {
      ::close(link.fd);
      link.fd = -1;
    }
  }
  // Connections the server's backlog cannot take yet finish later, or not
  // within the bound.
  const auto connect_until = Clock::now() + 10s;
  for (;;) {
    std::vector<pollfd> waiting;
    for (auto& link : links) {
      if (link.fd >= 0 && !link.connected) waiting.push_back({link.fd, POLLOUT, 0});
    }
    if (waiting.empty() || Clock::now() >= connect_until) break;
    if (::poll(waiting.data(), waiting.size(), 50) <= 0) continue;
    for (const auto& p : waiting) {
      if (p.revents == 0) continue;
      for (auto& link : links) {
        if (link.fd != p.fd) continue;
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(link.fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error == 0) {
          link.connected = true;
        } else {
          ::close(link.fd);
          link.fd = -1;
        }
      }
    }
  }
  int open = 0;
  for (const auto& link : links) open += link.connected ? 1 : 0;
  std::printf("open %d\n", open);
  std::fflush(stdout);

  int sent = 0;
  if (!options.send.empty()) {
    const auto send_until = Clock::now() + 20s;
    for (bool busy = true; busy && Clock::now() < send_until;) {
      busy = false;
      for (auto& link : links) {
        if (!link.connected || link.done) continue;
        const ssize_t n = ::send(link.fd, options.send.data() + link.sent, options.send.size() - link.sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) link.sent += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) link.done = true;
        if (link.sent == options.send.size()) link.done = true;
        busy = busy || !link.done;
      }
      if (busy) std::this_thread::sleep_for(1ms);
    }
    for (const auto& link : links) sent += link.sent == options.send.size() ? 1 : 0;
  }
  std::printf("sent %d\n", sent);
  std::fflush(stdout);

  std::this_thread::sleep_for(options.hold);
  for (const auto& link : links) {
    if (link.fd >= 0) ::close(link.fd);
  }
  return 0;
}
