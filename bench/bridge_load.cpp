// Load on the bridge on two cores, on the routes the hooks use, one
// connection per request as the hook program makes them: notifications per
// second from 50 concurrent clients on /hook/command and /hook/claude with
// 50 and 2,500 sessions in the list, and the resident memory that 1,000
// requests waiting at once for a card add. Each case runs against the
// bridge host and against the running desktop program (under a display of
// its own, its page taking every list). Exits 1 when a figure is past its
// floor, so a regression shows in the next run.
//   bridge_load [seconds a case] [bridge host build] [host|desktop] [waiting]
#include "process_tree.hpp"
#include "tests/support/running_child.hpp"
#include "tests/support/spawned_process.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_display.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using tamboa::testing::RunningChild;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int clients = 50;
constexpr int waiting = 1000;
constexpr double floor_per_second = 5000;
constexpr double floor_waiting_mb = 20;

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
bool round_trip(std::uint16_t port, const std::string& request) {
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

std::string claude_body(const std::string& session) {
  return R"({"hook_event_name":"PostToolUse","session_id":")" + session +
         R"(","tool_name":"Bash","tool_input":{"command":"ls"},"cwd":"/tmp/bench"})";
}

std::string command_body(const std::string& session) {
  return R"({"agent":"codex","payload":)" + claude_body(session) + "}";
}

// A Codex permission request that waits for the user's answer.
std::string waiting_body(const std::string& session) {
  return R"({"agent":"codex","payload":{"hook_event_name":"PermissionRequest","session_id":")" + session +
         R"(","tool_name":"shell","tool_input":{"command":"make"},"cwd":"/tmp/bench"}})";
}

struct Route {
  const char* path;
  std::string (*body)(const std::string& session);
};

constexpr Route routes[] = {
    {"/hook/command", command_body},
    {"/hook/claude", claude_body},
};

struct Rate {
  double per_second = 0;
  long failed = 0;
  double host_cores = 0;  // the host's processor time over the wall time
  double tree_cores = 0;  // the same with its child processes (the web process)
};


// The session list filled with `count` rows, bench-0 to bench-<count-1>.
bool seed_sessions(std::uint16_t port, const std::string& token, int count) {
  std::atomic<int> next{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      for (int i = next++; i < count; i = next++) {
        if (!round_trip(port, post("/hook/command", token, command_body("bench-" + std::to_string(i))))) ok = false;
      }
    });
  }
  for (auto& t : threads) t.join();
  return ok;
}

Rate requests_per_second(pid_t host, std::uint16_t port, const Route& route, const std::string& token,
                         std::chrono::milliseconds duration) {
  std::atomic<long> done{0};
  std::atomic<long> failed{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const std::string request = post(route.path, token, route.body("bench-" + std::to_string(c)));
      while (!stop) (round_trip(port, request) ? done : failed)++;
    });
  }
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = tamboa::bench::cpu_seconds(host);
  const double tree_start = tamboa::bench::tree_cpu_seconds(host);
  std::this_thread::sleep_for(duration);
  stop = true;
  const double cpu_end = tamboa::bench::cpu_seconds(host);
  const double tree_end = tamboa::bench::tree_cpu_seconds(host);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto& t : threads) t.join();
  return {static_cast<double>(done) / seconds, failed, (cpu_end - cpu_start) / seconds,
          (tree_end - tree_start) / seconds};
}

struct Memory {
  long idle_kb = 0;
  long waiting_kb = 0;
  int sent = 0;
  int waiting = 0;  // connections still open without an answer when measured
};

// True while the connection has neither an answer nor its end.
bool still_waiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// Sends each request as soon as its connection is up, one connection at a
// time as hooks arrive: opening all of them first would leave them without
// a head past the bridge's cap on such connections, which closes the oldest.
// Reads the resident memory once it has settled, and counts the requests
// that still wait.
Memory memory_of_waiting(pid_t pid, std::uint16_t port, const std::string& token) {
  Memory memory;
  // One request waits and goes first: the code of the waiting road (its
  // pages of the program and of libcrypto, 2-3 MB) and what its first use
  // sets up are the same for one wait as for a thousand.
  if (const int fd = connect_to(port, true); fd >= 0) {
    (void)send_all(fd, post("/hook/command", token, waiting_body("wait-first")));
    std::this_thread::sleep_for(300ms);
    ::close(fd);
  }
  std::this_thread::sleep_for(300ms);
  memory.idle_kb = rss_kb(pid).value_or(0);
  std::vector<int> fds;
  for (int i = 0; i < waiting; ++i) {
    const int fd = connect_to(port, true);
    if (fd < 0) continue;
    fds.push_back(fd);
    memory.sent += send_all(fd, post("/hook/command", token, waiting_body("wait-" + std::to_string(i))));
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
  for (int fd : fds) memory.waiting += still_waiting(fd);
  for (int fd : fds) ::close(fd);
  return memory;
}

std::uint16_t port_of(const std::string& line) {
  const auto at = line.find("\"port\":");
  return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::atoi(line.c_str() + at + 7));
}

// The token of the host's first line or of bridge.json: the string after
// "token" and its colon.
std::string token_of(const std::string& line) {
  const auto key = line.find("\"token\"");
  if (key == std::string::npos) return {};
  const auto open = line.find('"', line.find(':', key));
  const auto close = open == std::string::npos ? open : line.find('"', open + 1);
  if (close == std::string::npos) return {};
  return line.substr(open + 1, close - open - 1);
}

// The two cores the bridge runs on: 0 and 1, or the first of another pair
// named by BENCH_CORES (so that two people can measure on one machine).
int bridge_first_core() {
  const char* named = std::getenv("BENCH_CORES");
  if (!named || !*named) return 0;
  const int first = std::atoi(named);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return first >= 0 && first + 1 < cores ? first : 0;
}

std::string bridge_cores() {
  const int first = bridge_first_core();
  return std::to_string(first) + "," + std::to_string(first + 1);
}

// The clients get every core but the bridge's two.
void pin_clients() {
  const int first = bridge_first_core();
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c = 0; c < static_cast<int>(std::thread::hardware_concurrency()); ++c)
    if (c != first && c != first + 1) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// What a case runs against: the bridge host, or the desktop program with
// its bridge, on its two cores. Stopped when it goes.
struct Host {
  std::unique_ptr<RunningChild> child;
  std::unique_ptr<tamboa::testing::SpawnedProcess> desktop;
  fs::path home;
  pid_t pid = 0;
  std::uint16_t port = 0;
  std::string token;

  Host() = default;
  Host(Host&&) = default;
  Host& operator=(Host&&) = default;
  ~Host() {
    if (desktop) desktop->stop(SIGTERM, std::chrono::milliseconds(5000));
    // The program's web processes may still write there for a moment after
    // it ended: a removal that meets a new file tries again.
    std::error_code ec;
    for (int i = 0; !home.empty() && i < 20; ++i) {
      fs::remove_all(home, ec);
      if (!ec) break;
      std::this_thread::sleep_for(100ms);
    }
  }
};

std::optional<Host> start_bridge_host(const std::string& host_bin) {
  Host host;
  host.child = std::make_unique<RunningChild>(
      std::vector<std::string>{"/usr/bin/taskset", "-c", bridge_cores(), host_bin, "--workers", "2"});
  const auto line = host.child->read_line();
  if (!line) return std::nullopt;
  host.pid = host.child->pid();
  host.port = port_of(*line);
  host.token = token_of(*line);
  return host;
}

// The desktop program in a home of its own, its Dorvel page up and alive,
// its bridge's port and token read from bridge.json.
std::optional<Host> start_desktop(const tamboa::testing::TestDisplay& display) {
  Host host;
  host.home = tamboa::testing::make_temp_folder("bridge-load");
  const fs::path config = host.home / "config";
  fs::create_directories(config);
  fs::create_directories(host.home / "runtime");
  fs::permissions(host.home / "runtime", fs::perms::owner_all);
  // Not a first start: onboarding would open over the Dorvel window.
  std::ofstream(config / "ui.json") << "{}";
  host.desktop = std::make_unique<tamboa::testing::SpawnedProcess>();
  const bool started =
      host.desktop->start({"/usr/bin/taskset", "-c", bridge_cores(), TAMBOA_DESKTOP_BIN},
                          {{"HOME", host.home.string()},
                           {"TAM_BOA_CONFIG_DIR", config.string()},
                           {"XDG_RUNTIME_DIR", (host.home / "runtime").string()},
                           {"DISPLAY", display.display()},
                           {"PATH", "/usr/bin:/bin"}},
                          (host.home / "desktop.out").string());
  const auto diag = [&] { return tamboa::testing::read_bytes(config / "logs" / "diag.log"); };
  if (!started || !tamboa::testing::eventually(
                      [&] { return diag().find("page-load window=dorvel finished") != std::string::npos; }, 60s,
                      100ms)) {
    std::fprintf(stderr, "the desktop program's Dorvel page did not load\n%s\n",
                 tamboa::testing::read_bytes(host.home / "desktop.out").c_str());
    return std::nullopt;
  }
  const std::string stored = tamboa::testing::read_bytes(config / "bridge.json");
  host.pid = host.desktop->pid();
  host.port = port_of(stored);
  host.token = token_of(stored);
  // Until the page's first heartbeat a request that would wait is handed
  // back at once; give the page its second.
  std::this_thread::sleep_for(2s);
  return host;
}

}  // namespace

int main(int argc, char** argv) {
  const auto duration = std::chrono::milliseconds(argc > 1 ? std::max(1, std::atoi(argv[1])) * 1000 : 3000);
  const unsigned cores = std::thread::hardware_concurrency();
  // The bridge gets its two cores; the clients the others, when there are enough.
  if (cores >= 4) pin_clients();
  // A second argument names another bridge host build to measure.
  const std::string host_bin = argc > 2 && *argv[2] ? argv[2] : TAMBOA_BRIDGE_HOST_BIN;
  const std::string only = argc > 3 ? argv[3] : "";
  // A fourth argument "waiting" runs only the waiting case on each road.
  const bool waits_only = argc > 4 && std::string(argv[4]) == "waiting";
  std::printf("bridge_load: %d clients for %lld s a case, one connection per request; the bridge on cores %s\n",
              clients, static_cast<long long>(duration.count() / 1000), bridge_cores().c_str());

  bool below = false;
  const auto run_cases = [&](const char* road, const std::function<std::optional<Host>()>& start_host) {
    for (const int sessions : {50, 2500}) {
      if (waits_only) break;
      for (const Route& route : routes) {
        auto host = start_host();
        if (!host || !seed_sessions(host->port, host->token, sessions)) {
          std::fprintf(stderr, "%s: the bridge did not start or take the sessions\n", road);
          below = true;
          return;
        }
        const Rate rate = requests_per_second(host->pid, host->port, route, host->token, duration);
        const bool short_of = rate.per_second < floor_per_second || rate.failed > 0;
        below |= short_of;
        // The bridge's processor time per notification tells what two whole
        // cores would carry when other work on the machine leaves it less.
        const double us_each = rate.per_second > 0 ? rate.host_cores / rate.per_second * 1e6 : 0;
        const double tree_each = rate.per_second > 0 ? rate.tree_cores / rate.per_second * 1e6 : 0;
        std::printf("%-8s %-14s %5d sessions %9.0f notifications/s (%ld failed), busy %.2f cores, %.0f us each; "
                    "with its children %.2f cores, %.0f us each%s\n",
                    road, route.path, sessions, rate.per_second, rate.failed, rate.host_cores, us_each,
                    rate.tree_cores, tree_each, short_of ? "  BELOW THE FLOOR" : "");
      }
    }
    auto host = start_host();
    if (!host) {
      below = true;
      return;
    }
    const Memory memory = memory_of_waiting(host->pid, host->port, host->token);
    const double added_mb = static_cast<double>(memory.waiting_kb - memory.idle_kb) / 1024;
    const bool short_of = added_mb > floor_waiting_mb || memory.waiting < waiting;
    below |= short_of;
    std::printf("%-8s waiting        idle %.1f MB; %d requests sent, %d waiting, add %+.1f MB%s\n", road,
                static_cast<double>(memory.idle_kb) / 1024, memory.sent, memory.waiting, added_mb,
                short_of ? "  BELOW THE FLOOR" : "");
  };
  if (only.empty() || only == "host") run_cases("host", [&] { return start_bridge_host(host_bin); });
  if (only.empty() || only == "desktop") {
    tamboa::testing::TestDisplay display;
    if (!display.ok()) {
      std::fprintf(stderr, "bridge_load: no display for the desktop program\n");
      return 1;
    }
    run_cases("desktop", [&] { return start_desktop(display); });
  }
  std::printf("floors: at least %.0f notifications/s a case; %d waiting requests in at most %.0f MB more\n",
              floor_per_second, waiting, floor_waiting_mb);
  return below ? 1 : 0;
}
