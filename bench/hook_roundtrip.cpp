// Wall time of whole hook runs against a minimal loopback responder, on the
// notification road and on the decision road, beside /bin/true as the floor
// of starting any process.
#include "tests/support/loopback_peer.hpp"
#include "tests/support/child_process.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tamboa::testing::ChildSpec;

struct Stats {
  double median_ms;
  double p99_ms;
};

Stats time_runs(const ChildSpec& spec, int n) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = tamboa::testing::run_child(spec);
    const auto end = std::chrono::steady_clock::now();
    if (result.exit_code < 0) std::fprintf(stderr, "run %d did not finish\n", i);
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  return {at(0.5), at(0.99)};
}

void print(const char* name, Stats s) { std::printf("%-14s median %8.2f ms   p99 %8.2f ms\n", name, s.median_ms, s.p99_ms); }

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const auto home = std::filesystem::temp_directory_path() / ("hook-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
      R"({"stdout":"{}","stderr":"","exitCode":0,"result":"allow"})";
  tamboa::testing::LoopbackPeer peer(answer, 2 * n);

  ChildSpec hook;
  hook.argv = {TAMBOA_HOOK_BIN, "-e", "codex"};
  hook.env = {{"HOME", home.string()},
              {"TAM_BOA_CONFIG_DIR", (home / "config").string()},
              {"TAM_BOA_LOG_DIR", (home / "logs").string()},
              {"TAM_BOA_BRIDGE_PORT", std::to_string(peer.port())},
              {"TAM_BOA_BRIDGE_TOKEN", std::string(64, 'a')}};

  std::printf("hook_roundtrip: %d runs each\n", n);
  hook.stdin_bytes = R"({"hook_event_name":"Stop","session_id":"bench"})";
  print("notification", time_runs(hook, n));
  hook.stdin_bytes = R"({"hook_event_name":"PermissionRequest","tool_name":"shell","session_id":"bench"})";
  print("decision", time_runs(hook, n));
  ChildSpec floor;
  floor.argv = {"/bin/true"};
  print("/bin/true", time_runs(floor, n));
  std::filesystem::remove_all(home);
}
