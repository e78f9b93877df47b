// Wall time of whole hook runs, on the notification road and on the
// decision road, against a minimal loopback responder and against the real
// bridge (the bridge host, answering every card at once), each paired run
// by run with the floor of starting any process at all: `env X=1 sh -c
// 'exec /bin/true < payload'`. The ratio of each pair says what the hook
// program (and the bridge behind it) costs beyond that, whatever else the
// machine is doing at the time. The desktop program's hook mode is paired
// with the hook program the same way. Exits 1 when a road's median ratio is past
// the floor.
#include "tests/support/child_process.hpp"
#include "tests/support/loopback_peer.hpp"
#include "tests/support/running_child.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tamboa::testing::ChildSpec;

constexpr double ratio_floor = 1.5;
// The desktop program in hook mode against the hook program itself.
constexpr double desktop_floor = 1.5;

double run_ms(const ChildSpec& spec) {
  const auto start = std::chrono::steady_clock::now();
  const auto result = tamboa::testing::run_child(spec);
  const auto end = std::chrono::steady_clock::now();
  if (result.exit_code < 0) std::fprintf(stderr, "a run did not finish: %s\n", spec.argv[0].c_str());
  return std::chrono::duration<double, std::milli>(end - start).count();
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
}

struct Road {
  const char* name;
  std::string payload;
  std::vector<double> ms, floor_ms, ratio;
};

// The largest median ratio of the two roads.
double run_roads(const char* target, ChildSpec hook, const std::filesystem::path& home, int n) {
  double worst = 0;
  Road roads[] = {
      {"notification", R"({"hook_event_name":"Stop","session_id":"bench"})", {}, {}, {}},
      {"decision",
       R"({"hook_event_name":"PermissionRequest","tool_name":"shell","tool_input":{"command":"make"},"session_id":"bench"})",
       {}, {}, {}},
  };
  for (auto& road : roads) {
    const auto payload_file = home / "payload.json";
    std::ofstream(payload_file) << road.payload;
    ChildSpec floor;
    floor.argv = {"/usr/bin/env", "X=1", "sh", "-c", "exec /bin/true < " + payload_file.string()};
    hook.stdin_bytes = road.payload;
    for (int i = 0; i < n; ++i) {
      const double f = run_ms(floor);
      const double h = run_ms(hook);
      road.floor_ms.push_back(f);
      road.ms.push_back(h);
      road.ratio.push_back(h / f);
    }
    std::printf("%-9s %-13s median %7.2f ms  p99 %7.2f ms | floor median %6.2f ms | ratio median %5.2f  p99 %5.2f\n",
                target, road.name, quantile(road.ms, 0.5), quantile(road.ms, 0.99), quantile(road.floor_ms, 0.5),
                quantile(road.ratio, 0.5), quantile(road.ratio, 0.99));
    worst = std::max(worst, quantile(road.ratio, 0.5));
  }
  return worst;
}

// The desktop program's hook mode against the hook program, run by run on
// the notification road; the largest median ratio.
double run_desktop_pairs(ChildSpec hook, const std::filesystem::path& home, int n) {
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 58\r\n\r\n"
      R"({"stdout":"{}","stderr":"","exitCode":0,"result":"allow"})";
  tamboa::testing::LoopbackPeer peer(answer, 2 * n + 4);
  hook.env["TAM_BOA_BRIDGE_PORT"] = std::to_string(peer.port());
  hook.env["TAM_BOA_BRIDGE_TOKEN"] = std::string(64, 'a');
  hook.stdin_bytes = R"({"hook_event_name":"Stop","session_id":"bench"})";
  ChildSpec desktop = hook;
  desktop.argv[0] = TAMBOA_DESKTOP_BIN;
  std::vector<double> hook_ms, desktop_ms, ratio;
  for (int i = 0; i < n; ++i) {
    hook_ms.push_back(run_ms(hook));
    desktop_ms.push_back(run_ms(desktop));
    ratio.push_back(desktop_ms.back() / hook_ms.back());
  }
  std::printf("desktop   notification  median %7.2f ms  p99 %7.2f ms | hook median %7.2f ms | ratio median %5.2f  p99 %5.2f\n",
              quantile(desktop_ms, 0.5), quantile(desktop_ms, 0.99), quantile(hook_ms, 0.5), quantile(ratio, 0.5),
              quantile(ratio, 0.99));
  return quantile(ratio, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const auto home = std::filesystem::temp_directory_path() / ("hook-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ChildSpec hook;
  hook.argv = {TAMBOA_HOOK_BIN, "-e", "codex"};
  hook.env = {{"HOME", home.string()},
              {"TAM_BOA_CONFIG_DIR", (home / "config").string()},
              {"TAM_BOA_LOG_DIR", (home / "logs").string()}};
  std::printf("hook_roundtrip: %d paired runs per road, load average %s\n", n, load_average().c_str());
  double worst = 0;

  {
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 58\r\n\r\n"
        R"({"stdout":"{}","stderr":"","exitCode":0,"result":"allow"})";
    tamboa::testing::LoopbackPeer peer(answer, 2 * n + 4);
    ChildSpec minimal = hook;
    minimal.env["TAM_BOA_BRIDGE_PORT"] = std::to_string(peer.port());
    minimal.env["TAM_BOA_BRIDGE_TOKEN"] = std::string(64, 'a');
    worst = std::max(worst, run_roads("minimal", minimal, home, n));
  }

  const double desktop_ratio = run_desktop_pairs(hook, home, n);

  tamboa::testing::RunningChild host({TAMBOA_BRIDGE_HOST_BIN, "--resolve", "allow"});
  const auto line = host.read_line();
  const auto started = line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
  if (!started.is_object() || !started.contains("port") || !started.contains("token")) {
    std::fprintf(stderr, "the bridge host did not start\n");
    std::filesystem::remove_all(home);
    return 1;
  }
  ChildSpec real = hook;
  real.env["TAM_BOA_BRIDGE_PORT"] = std::to_string(started["port"].get<int>());
  real.env["TAM_BOA_BRIDGE_TOKEN"] = started["token"].get<std::string>();
  worst = std::max(worst, run_roads("bridge", real, home, n));
  host.stop();
  std::filesystem::remove_all(home);
  if (desktop_ratio > desktop_floor) {
    std::fprintf(stderr, "hook_roundtrip: the desktop program's hook mode costs %.2f times the hook program's, past %.1f\n",
                 desktop_ratio, desktop_floor);
    return 1;
  }
  if (worst > ratio_floor) {
    std::fprintf(stderr, "hook_roundtrip: a median ratio of %.2f is past the floor of %.1f\n", worst, ratio_floor);
    return 1;
  }
  return 0;
}
