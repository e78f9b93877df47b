// Load on the bridge: notification requests per second from 50 concurrent
// clients, and the resident memory that 1,000 requests waiting at once
// add, for the bridge host on two cores beside the minimal responder of
// hook_roundtrip. Until the command route exists the bridge host's
// bench-only routes stand in for it: /bench/notify does what a
// notification does there (live update, hook arrival, pass-through reply),
// /bench/wait holds a card until its hook goes away.
#include "tests/support/loopback_peer.hpp"
#include "tests/support/running_child.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tamboa::testing::RunningChild;
using namespace std::chrono_literals;

constexpr int clients = 50;
constexpr int waiting = 1000;

std::optional<long> rss_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(LONG_MAX, '\n');
  }
  return std::nullopt;
}

int connect_to(std::uint16_t port, bool blocking) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// One whole exchange, as the hook program makes it: connect, send, read to
// the end of the stream.
bool exchange(std::uint16_t port, const std::string& request) {
  const int fd = connect_to(port, true);
  if (fd < 0) return false;
  bool ok = send_all(fd, request);
  std::string reply;
  char buf[4096];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok && reply.starts_with("HTTP/1.1 200");
}

std::string post(const std::string& path, const std::string& token, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string hook_body(const std::string& session) {
  return R"({"agent":"codex","payload":{"hook_event_name":"PostToolUse","session_id":")" + session +
         R"(","tool_name":"Bash","tool_input":{"command":"ls"},"cwd":"/tmp/bench"}})";
}

struct Rate {
  double per_second = 0;
  long failed = 0;
};

Rate requests_per_second(std::uint16_t port, const std::string& path, const std::string& token,
                         std::chrono::milliseconds duration) {
  std::atomic<long> done{0};
  std::atomic<long> failed{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const std::string request = post(path, token, hook_body("bench-" + std::to_string(c)));
      while (!stop) (exchange(port, request) ? done : failed)++;
    });
  }
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(duration);
  stop = true;
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {static_cast<double>(done) / seconds, failed};
}

struct Memory {
  long idle_kb = 0;
  long waiting_kb = 0;
  int sent = 0;
};

// Opens the connections without waiting on any one of them, sends each
// request once its connection is up, and reads the resident memory once
// it has settled.
Memory memory_of_waiting(pid_t pid, std::uint16_t port, const std::string& token) {
  Memory memory;
  std::this_thread::sleep_for(300ms);
  memory.idle_kb = rss_kb(pid).value_or(0);
  std::vector<int> fds;
  std::vector<bool> sent;
  for (int i = 0; i < waiting; ++i) {
    fds.push_back(connect_to(port, false));
    sent.push_back(false);
  }
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (memory.sent < waiting && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < waiting; ++i) {
      if (sent[i] || fds[i] < 0) continue;
      pollfd p{fds[i], POLLOUT, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) continue;
      sent[i] = send_all(fds[i], post("/bench/wait", token, hook_body("wait-" + std::to_string(i))));
      memory.sent += sent[i];
    }
    std::this_thread::sleep_for(1ms);
  }
  // Settled: two readings 200 ms apart agree, or two seconds passed.
  long last = -1;
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(200ms);
    const long now = rss_kb(pid).value_or(0);
    if (now == last) break;
    last = now;
  }
  memory.waiting_kb = last;
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  return memory;
}

std::uint16_t port_of(const std::string& line) {
  const auto at = line.find("\"port\":");
  return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::atoi(line.c_str() + at + 7));
}

std::string token_of(const std::string& line) {
  const auto at = line.find("\"token\":\"");
  if (at == std::string::npos) return {};
  return line.substr(at + 9, line.find('"', at + 9) - at - 9);
}

// The minimal responder as a process of its own, so its memory is its own:
// it prints {"port":N} and runs until SIGTERM.
int responder_main(bool hold) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
      R"({"stdout":"{}","stderr":"","exitCode":0,"result":"passed"})";
  std::optional<std::string> reply;
  if (!hold) reply = answer;
  tamboa::testing::LoopbackPeer peer(reply, INT_MAX);
  std::printf("{\"port\":%u}\n", peer.port());
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  return 0;
}

void pin_to_cores(int first, int last) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c = first; c <= last; ++c) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

struct Figures {
  Rate rate;
  Memory memory;
};

void print(const char* name, const Figures& f, const char* note = "") {
  std::printf("%-26s %10.0f /s  (%ld failed)   idle %6.1f MB   %5d waiting %+7.1f MB %s\n", name, f.rate.per_second,
              f.rate.failed, static_cast<double>(f.memory.idle_kb) / 1024, f.memory.sent,
              static_cast<double>(f.memory.waiting_kb - f.memory.idle_kb) / 1024, note);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--responder") return responder_main(std::string(argv[2]) == "hold");
  const auto duration = std::chrono::milliseconds(argc > 1 ? std::max(1, std::atoi(argv[1])) * 1000 : 3000);
  const unsigned cores = std::thread::hardware_concurrency();
  // The servers get cores 0 and 1; the clients the others, when there are enough.
  const std::vector<std::string> two_cores = {"/usr/bin/taskset", "-c", "0,1"};
  auto on_two_cores = [&](std::vector<std::string> argv) {
    std::vector<std::string> all = two_cores;
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
  };
  if (cores >= 4) pin_to_cores(2, static_cast<int>(cores) - 1);
  // taskset runs the program it is given; /proc/self/exe would be taskset itself.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::printf("bridge_load: %d clients for %lld s each; %d requests waiting at once; servers on 2 cores\n", clients,
              static_cast<long long>(duration.count() / 1000), waiting);

  Figures bridge;
  {
    RunningChild host(on_two_cores({TAMBOA_BRIDGE_HOST_BIN, "--workers", "2", "--bench-routes"}));
    const auto line = host.read_line();
    if (!line) {
      std::fprintf(stderr, "the bridge host did not start\n");
      return 1;
    }
    bridge.memory = memory_of_waiting(host.pid(), port_of(*line), token_of(*line));
  }
  {
    RunningChild host(on_two_cores({TAMBOA_BRIDGE_HOST_BIN, "--workers", "2", "--bench-routes"}));
    const auto line = host.read_line();
    if (!line) return 1;
    bridge.rate = requests_per_second(port_of(*line), "/bench/notify", token_of(*line), duration);
  }

  Figures responder;
  {
    RunningChild peer(on_two_cores({self, "--responder", "hold"}));
    const auto line = peer.read_line();
    if (!line) return 1;
    responder.memory = memory_of_waiting(peer.pid(), port_of(*line), "");
  }
  {
    RunningChild peer(on_two_cores({self, "--responder", "answer"}));
    const auto line = peer.read_line();
    if (!line) return 1;
    responder.rate = requests_per_second(port_of(*line), "/bench/notify", "", duration);
  }

  print("bridge host", bridge);
  print("minimal responder", responder, "(one connection at a time; the rest wait in the kernel)");
  std::printf("goals: at least 5000 notifications/s on 2 cores; 1000 waiting requests in at most 20 MB more\n");
}
