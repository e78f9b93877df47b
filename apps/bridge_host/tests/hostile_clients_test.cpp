// The bridge host against what other local programs, careless clients and
// quick restarts do to its server: it keeps answering its own user's hooks,
// stays small, and keeps its port.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/raw_exchange.hpp"
#include "tests/support/running_child.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::ChildSpec;
using testing::RunningChild;

constexpr int nobody = 65534;

constexpr const char* codex_bash =
    R"({"hook_event_name":"PermissionRequest","session_id":"p1","tool_name":"Bash","tool_input":{"command":"npm test"},"cwd":"/home/me/app"})";
// Codex's reply to an allowed permission request.
constexpr const char* codex_allow =
    R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";

struct StartedHost {
  std::unique_ptr<RunningChild> child;
  std::uint16_t port = 0;
  std::string token;
};

// The bridge host, optionally under a wrapper (prlimit) that execs it.
StartedHost start_host(std::vector<std::string> args, std::vector<std::string> wrapper = {}) {
  std::vector<std::string> argv = std::move(wrapper);
  argv.push_back(TAMBOA_BRIDGE_HOST_BIN);
  argv.insert(argv.end(), args.begin(), args.end());
  StartedHost host;
  host.child = std::make_unique<RunningChild>(argv);
  const auto line = host.child->read_line();
  if (!line) return host;
  const auto started = nlohmann::json::parse(*line, nullptr, false);
  if (!started.is_object()) return host;
  host.port = static_cast<std::uint16_t>(started.value("port", 0));
  host.token = started.value("token", "");
  return host;
}

// A value of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when missing.
long status_kb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// User and system time the process has used, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

std::size_t open_descriptors(pid_t pid) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return n;
}

// Connections waiting in the accept queue of the listener on 127.0.0.1 at
// `port`; -1 when there is no such listener.
long accept_queue(std::uint16_t port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  char local[16];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues;
    fields >> slot >> address >> remote >> state >> queues;
    if (address != local || state != "0A") continue;
    return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return -1;
}

std::string post(const std::string& path, const std::string& token, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string curl_health(std::uint16_t port, const std::string& token) {
  ChildSpec spec;
  spec.argv = {"/usr/bin/curl", "-s", "--max-time", "5", "-w", " %{http_code}", "-H", "Authorization: Bearer " + token,
               "http://127.0.0.1:" + std::to_string(port) + "/health"};
  return testing::run_child(spec).out;
}

class HostileClients : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_EQ(::access("/usr/bin/curl", X_OK), 0) << "curl is missing: scripts/packages.txt installs it";
    ASSERT_EQ(::access("/usr/bin/prlimit", X_OK), 0) << "prlimit (util-linux) is missing";
  }

  // Many connections held by the flood client; its "open" count.
  std::unique_ptr<RunningChild> flood(std::uint16_t port, int count, std::optional<int> uid = std::nullopt,
                                      const std::string& send_bytes = "", int* sent = nullptr) {
    std::vector<std::string> argv = {TAMBOA_FLOOD_CLIENT_BIN, "--port", std::to_string(port), "--count",
                                     std::to_string(count), "--hold-ms", "30000"};
    if (uid) argv.insert(argv.end(), {"--uid", std::to_string(*uid)});
    if (!send_bytes.empty()) {
      const auto file = home / "flood-bytes";
      testing::write_bytes(file, send_bytes);
      argv.insert(argv.end(), {"--send", file.string()});
    }
    auto client = std::make_unique<RunningChild>(argv);
    const auto opened = client->read_line(30s);
    EXPECT_TRUE(opened && opened->starts_with("open ")) << (opened ? *opened : "no line");
    const auto sent_line = client->read_line(30s);
    EXPECT_TRUE(sent_line && sent_line->starts_with("sent ")) << (sent_line ? *sent_line : "no line");
    if (sent && sent_line && sent_line->starts_with("sent ")) *sent = std::stoi(sent_line->substr(5));
    return client;
  }

  testing::ChildResult decision_hook(const StartedHost& host) {
    ChildSpec spec;
    spec.argv = {TAMBOA_HOOK_BIN, "-e", "codex"};
    spec.env = {{"HOME", home.string()},
                {"TAM_BOA_CONFIG_DIR", config.string()},
                {"TAM_BOA_LOG_DIR", (home / "logs").string()},
                {"TMPDIR", home.string()},
                {"TAM_BOA_BRIDGE_PORT", std::to_string(host.port)},
                {"TAM_BOA_BRIDGE_TOKEN", host.token}};
    spec.stdin_bytes = codex_bash;
    return testing::run_child(spec);
  }
};

// A desktop session's usual soft limit on open files, under the machine's
// hard one.
std::vector<std::string> desktop_file_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return {"/usr/bin/prlimit", "--nofile=1024:" + std::to_string(limit.rlim_max), "--"};
}

TEST_F(HostileClients, IdleConnectionsOfAnotherUserLeaveADecisionHookAnswered) {
  auto host = start_host({"--resolve", "allow"}, desktop_file_limit());
  ASSERT_NE(host.port, 0);
  // A hundred at a time, each hundred taken before the next: all of them
  // reach the bridge, none waits in the kernel.
  std::vector<std::unique_ptr<RunningChild>> idle;
  for (int left = 1150; left > 0; left -= 100) {
    idle.push_back(flood(host.port, std::min(left, 100), nobody));
    testing::eventually([&] { return accept_queue(host.port) == 0; }, 5s);
  }
  for (int i = 0; i < 2; ++i) {
    const auto hook = decision_hook(host);
    EXPECT_EQ(hook.out, codex_allow) << "hook " << i << " fell back: " << hook.err;
    EXPECT_EQ(hook.exit_code, 0);
  }
  EXPECT_EQ(curl_health(host.port, host.token), R"({"ok":true} 200)");
}

// Under the address sanitizer freed memory is held back for a while (its
// quarantine), which would count every byte ever read; without it the
// resident size shows what the bridge keeps.
std::vector<std::string> without_quarantine() {
  const char* kept = std::getenv("ASAN_OPTIONS");
  std::string options = kept != nullptr && *kept != '\0' ? std::string(kept) + ":" : "";
  return {"/usr/bin/env", "ASAN_OPTIONS=" + options + "quarantine_size_mb=0"};
}

TEST_F(HostileClients, UnfinishedBodiesWithoutTheTokenKeepTheBridgeSmall) {
  auto host = start_host({"--resolve", "allow"}, without_quarantine());
  ASSERT_NE(host.port, 0);
  const pid_t pid = host.child->pid();
  EXPECT_EQ(curl_health(host.port, host.token), R"({"ok":true} 200)");
  const long before = status_kb(pid, "VmRSS");
  ASSERT_GT(before, 0);

  // Each announces 2 MiB and sends all but its last byte.
  const std::size_t announced = 2 * 1024 * 1024;
  const std::string body(announced - 1, 'x');
  const std::string no_token = "Host: 127.0.0.1\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n";
  auto command = flood(host.port, 150, nobody, "POST /hook/command HTTP/1.1\r\n" + no_token + body);
  auto claude = flood(host.port, 150, nobody, "POST /hook/claude HTTP/1.1\r\n" + no_token + body);

  // The bodies sit in the kernel's buffers; a bridge that reads them takes
  // them in over the next seconds.
  std::this_thread::sleep_for(5s);
  const long peak = status_kb(pid, "VmHWM");
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own share is large and fixed (about 125 MB), and its
  // red zones and shadow grow what the bridge adds; reading the bodies
  // would add hundreds of megabytes.
  EXPECT_LT(peak - before, 20 * 1024) << "from " << before << " kB to a peak of " << peak << " kB";
#else
  EXPECT_LT(peak, 20 * 1024) << "from " << before << " kB to a peak of " << peak << " kB";
#endif
  const auto hook = decision_hook(host);
  EXPECT_EQ(hook.out, codex_allow) << hook.err;
}

bool alive(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid) + "/stat"); }

// The host may hold 64 descriptors, and leaves 32 of them to the rest of
// the program.
std::vector<std::string> small_file_limit() { return {"/usr/bin/prlimit", "--nofile=64:64", "--"}; }

TEST_F(HostileClients, MoreIdleConnectionsThanDescriptorsLeaveHealthAnswering) {
  // Neither the cap nor the head limit frees a descriptor here: only the
  // accept loop giving back an idle connection's can.
  auto host = start_host({"--unadmitted-cap", "1000", "--head-limit-ms", "60000"}, small_file_limit());
  ASSERT_NE(host.port, 0);
  auto idle = flood(host.port, 100);
  EXPECT_EQ(curl_health(host.port, host.token), R"({"ok":true} 200)");
  EXPECT_TRUE(alive(host.child->pid()));
}

TEST_F(HostileClients, WithEveryDescriptorInUseTheAcceptLoopRests) {
  auto host = start_host({"--bench-routes"}, small_file_limit());
  ASSERT_NE(host.port, 0);
  const pid_t pid = host.child->pid();
  // Waiting requests with the token take every descriptor the server may
  // use; more wait in the backlog.
  const std::string wait = post("/bench/wait", host.token, R"({"agent":"codex","payload":{"session_id":"w"}})");
  auto waiting = flood(host.port, 90, std::nullopt, wait);
  ASSERT_TRUE(testing::eventually([&] { return open_descriptors(pid) >= 30; }))
      << open_descriptors(pid) << " descriptors open";

  const long start = cpu_ticks(pid);
  std::this_thread::sleep_for(2s);
  const long used = cpu_ticks(pid) - start;
  ASSERT_TRUE(alive(pid));
  EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 2) << used << " ticks in 2 s while no connection could be served";

  waiting->stop();  // the waiting hooks go away
  EXPECT_TRUE(testing::eventually([&] { return curl_health(host.port, host.token) == R"({"ok":true} 200)"; }));
}

TEST_F(HostileClients, AHalfClosedOrPipeliningClientGetsItsCard) {
  auto host = start_host({"--bench-routes", "--resolve", "allow", "--resolve-after-ms", "300"});
  ASSERT_NE(host.port, 0);
  const std::string wait = post("/bench/wait", host.token, R"({"agent":"codex","payload":{"session_id":"h"}})");
  const std::string allowed = R"({"exitCode":0,"result":"allow","stderr":"","stdout":""})";

  const auto half_closed = testing::raw_exchange(host.port, wait, {.limit = 10s, .half_close = true});
  EXPECT_NE(half_closed.find("HTTP/1.1 200 OK"), std::string::npos) << half_closed;
  EXPECT_TRUE(half_closed.ends_with(allowed)) << half_closed;

  const std::string health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + host.token + "\r\n\r\n";
  const auto pipelined = testing::raw_exchange(host.port, wait + health, {.limit = 10s});
  EXPECT_TRUE(pipelined.starts_with("HTTP/1.1 200 OK")) << pipelined;
  EXPECT_TRUE(pipelined.ends_with(allowed)) << pipelined;
}

TEST_F(HostileClients, ARestartASecondAfterAServedRequestKeepsThePort) {
  auto first = start_host({});
  ASSERT_NE(first.port, 0);
  // The client reads until the bridge closes, so the bridge's side of the
  // connection is the one left waiting out its close.
  const std::string health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + first.token + "\r\n\r\n";
  const auto served = testing::raw_exchange(first.port, health);
  EXPECT_TRUE(served.starts_with("HTTP/1.1 200 OK")) << served;
  EXPECT_EQ(first.child->stop(), 0);
  std::this_thread::sleep_for(1s);

  auto again = start_host({"--port", std::to_string(first.port)});
  EXPECT_EQ(again.port, first.port) << "the restart could not take its port";
  EXPECT_EQ(curl_health(again.port, again.token), R"({"ok":true} 200)");
}

}  // namespace
}  // namespace tamboa
