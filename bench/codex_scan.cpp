// What one Codex usage scan costs once the cache is warm: a sessions tree
// of 2,000 rollout logs over day folders of four years (a tenth of them
// packed), one
// log appended before every cycle. Prints the first scan and the median and
// slowest of the later ones; exits 1 when that median reaches 50 ms.
//
//   codex_scan [cycles]
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/native/usage/codex_usage.hpp"
#include "tests/support/temp_home.hpp"

namespace {

using namespace tamboa;
namespace fs = std::filesystem;

constexpr int log_count = 2000;
constexpr double floor_ms = 50;

std::string line(int i) {
  return R"({"timestamp":"2025-01-01T00:00:00Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":)" +
         std::to_string(i % 100) + R"(,"window_minutes":300,"resets_in_seconds":3600}}}})" + "\n";
}

// One raw block, the way Codex packs a log that does not compress.
std::string packed(const std::string& text) {
  std::string out("\x28\xB5\x2F\xFD\x20", 5);
  out += static_cast<char>(text.size() & 0xFF);
  const std::uint32_t h = (static_cast<std::uint32_t>(text.size()) << 3) | 1;
  out += {static_cast<char>(h & 0xFF), static_cast<char>((h >> 8) & 0xFF), static_cast<char>((h >> 16) & 0xFF)};
  return out + text;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const fs::path home = tamboa::testing::make_temp_folder("codex-bench");
  const fs::path sessions = home / ".codex" / "sessions";
  std::vector<fs::path> logs;
  std::string body;
  for (int k = 0; k < 20; ++k) body += line(k);
  for (int i = 0; i < log_count; ++i) {
    char day[16];
    std::snprintf(day, sizeof day, "%04d/%02d/%02d", 2025 + i / (log_count / 4), 1 + (i / 60) % 12, 1 + (i / 20) % 28);
    const fs::path folder = sessions / day;
    fs::create_directories(folder);
    const bool pack = i % 10 == 0;
    const fs::path path = folder / ("rollout-" + std::to_string(i) + (pack ? ".jsonl.zst" : ".jsonl"));
    tamboa::testing::write_bytes(path, pack ? packed(body) : body);
    logs.push_back(path);
  }

  // Written a day ago, as a real tree mostly is: only what changes is new.
  const std::int64_t day_ago = static_cast<std::int64_t>(::time(nullptr)) - 86'400;
  const timespec old_times[2] = {{day_ago, 0}, {day_ago, 0}};
  for (const auto& entry : fs::recursive_directory_iterator(sessions)) {
    (void)::utimensat(AT_FDCWD, entry.path().c_str(), old_times, 0);
  }

  usage::CodexCache cache;
  auto start = std::chrono::steady_clock::now();
  (void)usage::codex_scan(cache, sessions);
  const double first = ms_since(start);

  std::vector<double> times;
  for (int c = 0; c < cycles; ++c) {
    std::ofstream(logs[static_cast<std::size_t>(c * 37) % logs.size()], std::ios::app) << line(c);
    start = std::chrono::steady_clock::now();
    (void)usage::codex_scan(cache, sessions);
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("codex_scan: %d logs, first scan %.1f ms; %d later scans: median %.2f ms, slowest %.2f ms\n", log_count,
              first, cycles, median, times.back());
  std::error_code ec;
  fs::remove_all(home, ec);
  if (median >= floor_ms) {
    std::printf("codex_scan: median at or past %.0f ms\n", floor_ms);
    return 1;
  }
  return 0;
}
