/*
 * Starts the server with pipes on its standard input and output, reads the line of role and port
 * pairs it prints, and from then on just looks ports up by role. Holding the write end of the
 * input pipe is what keeps the child running, so the server lives as long as the object.
 */
#pragma once
// The Python TLS test server (tls_server.py) as a child process for the
// length of a test suite. It ends when its standard input closes; the
// destructor closes it and, should it linger, kills the child it started.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <thread>

extern char** environ;

namespace tamboa::account::testing {

class TlsServer {
 public:
  explicit TlsServer(const std::string& folder) {
    int in[2], out[2];
    // O_CLOEXEC keeps these pipe ends out of the child, while the copies made on 0 and 1 survive
    // the exec. A child that also held in[1] would never see its input end.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string python = TAMBOA_PYTHON, script = TAMBOA_TLS_SERVER, dir = folder;
    char* argv[] = {python.data(), script.data(), dir.data(), nullptr};
    if (::posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    // The parent's copy of out[1] must be closed by now, or a child that dies early would give no
    // end of file here.
    read_ports(out[0]);
    ::close(out[0]);
  }
  ~TlsServer() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ <= 0) return;
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      // 200 tries 10 ms apart give the child about two seconds; a successful waitpid also reaps
      // it.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // 0 when the server did not start.
  std::uint16_t port(const std::string& role) const {
    const auto it = ports_.find(role);
    return it == ports_.end() ? 0 : it->second;
  }

 private:
  void read_ports(int fd) {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The line may arrive in several reads. Each poll waits at most 50 ms, so the 20-second limit
    // is tested again even when nothing comes.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    // Text such as "tls13": 40123 becomes ports_["tls13"] = 40123.
    static const std::regex entry("\"([a-z0-9]+)\": ([0-9]+)");
    for (std::sregex_iterator it(line.begin(), line.end(), entry), end; it != end; ++it) {
      ports_[(*it)[1]] = static_cast<std::uint16_t>(std::stoi((*it)[2]));
    }
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  std::map<std::string, std::uint16_t> ports_;
};

}  // namespace tamboa::account::testing
