// Wall time of whole hook runs against a minimal loopback responder, on the
// notification road and on the decision road, each paired run by run with
// the floor of starting any process at all: `env X=1 sh -c 'exec /bin/true
// < payload'`. The ratio of each pair says what the hook program costs
// beyond that, whatever else the machine is doing at the time.
#include "tests/support/child_process.hpp"
#include "tests/support/loopback_peer.hpp"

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

double run_ms(const ChildSpec& spec) {
  const auto start = std::chrono::steady_clock::now();
  const auto result = tamboa::testing::run_child(spec);
  const auto end = std::chrono::steady_clock::now();
  if (result.exit_code < 0) std::fprintf(stderr, "a run did not finish: %s\n", spec.argv[0].c_str());
  return std::chrono::duration<double, std::milli>(end - start).count();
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

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const auto home = std::filesystem::temp_directory_path() / ("hook-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 58\r\n\r\n"
      R"({"stdout":"{}","stderr":"","exitCode":0,"result":"allow"})";
  tamboa::testing::LoopbackPeer peer(answer, 2 * n + 4);

  ChildSpec hook;
  hook.argv = {TAMBOA_HOOK_BIN, "-e", "codex"};
  hook.env = {{"HOME", home.string()},
              {"TAM_BOA_CONFIG_DIR", (home / "config").string()},
              {"TAM_BOA_LOG_DIR", (home / "logs").string()},
              {"TAM_BOA_BRIDGE_PORT", std::to_string(peer.port())},
              {"TAM_BOA_BRIDGE_TOKEN", std::string(64, 'a')}};

  Road roads[] = {
      {"notification", R"({"hook_event_name":"Stop","session_id":"bench"})", {}, {}, {}},
      {"decision", R"({"hook_event_name":"PermissionRequest","tool_name":"shell","session_id":"bench"})", {}, {}, {}},
  };
  std::printf("hook_roundtrip: %d paired runs per road\n", n);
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
    std::printf("%-13s median %7.2f ms  p99 %7.2f ms | floor median %6.2f ms | ratio median %5.2f  p99 %5.2f\n",
                road.name, quantile(road.ms, 0.5), quantile(road.ms, 0.99), quantile(road.floor_ms, 0.5),
                quantile(road.ratio, 0.5), quantile(road.ratio, 0.99));
  }
  std::filesystem::remove_all(home);
}
