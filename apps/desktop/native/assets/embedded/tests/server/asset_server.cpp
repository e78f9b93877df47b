// A loopback HTTP server over the embedded table, for the browser tests:
// every GET is answered by asset_request with the shipped policy, as the
// webview shell answers its page requests.
//
//   asset_server [--override PATH=FILE]...
//
// Prints "port <n>" once it listens on 127.0.0.1 (an ephemeral port) and
// serves until its standard input closes. An override serves FILE's bytes
// for a request of exactly PATH, with the content type of FILE's name and,
// for a page, the policy that the table gives PATH: a test-only copy of a
// page keeps the real page's hashes.
#include "desktop/native/app_config/app_config.hpp"
#include "desktop/native/assets/asset_request.hpp"
#include "desktop/native/assets/content_type.hpp"
#include "desktop/native/assets/embedded/embedded.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace tamboa;

struct Server {
  app_config::AppConfig config = app_config::build(assets::embedded_table(), assets::embedded_script_hashes());
  std::map<std::string, std::string> overrides;  // request path -> file
};

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string reply(int status, const std::string& type, const std::string& body, const std::string& policy) {
  std::ostringstream out;
  out << "HTTP/1.1 " << status << (status == 200 ? " OK" : " Not Found") << "\r\n"
      << "Content-Type: " << type << "\r\n"
      << "Content-Length: " << body.size() << "\r\n"
      << "Cache-Control: no-store\r\nConnection: close\r\n";
  if (!policy.empty()) out << "Content-Security-Policy: " << policy << "\r\n";
  out << "\r\n" << body;
  return out.str();
}

void serve(const Server& server, int fd) {
  std::string request;
  char buf[4096];
  // Only the request line and headers matter; GET has no body.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  std::istringstream line(request.substr(0, request.find("\r\n")));
  std::string method, target;
  line >> method >> target;
  if (method != "GET" || target.empty()) {
    send_all(fd, reply(404, "text/plain", "not found\n", ""));
    ::close(fd);
    return;
  }
  const std::string path = target.substr(0, target.find_first_of("?#"));
  const assets::AssetSource source{server.config.assets, server.config.script_hashes, server.config.security_policy};
  std::optional<assets::AssetResponse> r = assets::asset_request(source, path);
  if (!r) {
    send_all(fd, reply(404, "text/plain", "not found\n", ""));
    ::close(fd);
    return;
  }
  if (const auto o = server.overrides.find(path); o != server.overrides.end()) {
    std::ifstream in(o->second, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    r->bytes = bytes.str();
    r->content_type = std::string(assets::content_type(o->second, r->bytes));
    if (!o->second.ends_with(".html")) r->content_security_policy.reset();
  }
  send_all(fd, reply(200, r->content_type, r->bytes, r->content_security_policy.value_or("")));
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  Server server;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = i + 1 < argc ? std::string(argv[i + 1]).find('=') : std::string::npos;
    if (arg != "--override" || eq == std::string::npos) {
      std::cerr << "usage: asset_server [--override PATH=FILE]...\n";
      return 2;
    }
    const std::string pair = argv[++i];
    server.overrides[pair.substr(0, eq)] = pair.substr(eq + 1);
  }

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("asset_server");
    return 1;
  }
  std::cout << "port " << ntohs(addr.sin_port) << std::endl;

  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) {
      char c;
      if (::read(STDIN_FILENO, &c, 1) <= 0) break;  // the test is done
    }
    if (fds[0].revents & POLLIN) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) std::thread(serve, std::cref(server), fd).detach();
    }
  }
  ::close(listener);
  return 0;
}
