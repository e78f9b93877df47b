// The desktop program at rest: started under a display of its own (Xvfb
// with openbox), its windows made and its Dorvel page up, no agent. It is
// left to settle, then its process tree (the program, its web and network
// processes) is measured: CPU over a spell, as a share of one core, and
// proportional memory (PSS); then CPU over a second spell while the pointer
// moves across the screen below the Dorvel window, which is what the
// pointer poll and the driver cost. Exits 1 past the floors.
//   desktop_rest [settle seconds] [measured seconds] [program]
// The program defaults to this build's; another build's copy (with its
// -ui beside it) lets two builds be measured in turn.
#include "process_tree.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/spawned_process.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_display.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tamboa::bench::ProcessTimes;
using tamboa::bench::tree_of;
using tamboa::testing::read_bytes;

constexpr double cpu_floor_percent = 2.0;
constexpr double pss_floor_mb = 300.0;

// PSS, and the anonymous pages beside it: PSS (and even the private share
// of library pages) moves with whatever else on the machine maps the same
// libraries, the anonymous pages do not.
struct Memory {
  double pss_mb = 0;
  double anon_mb = 0;
};

Memory memory_of(pid_t pid) {
  Memory m;
  std::istringstream lines(read_bytes("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  for (std::string line; std::getline(lines, line);) {
    const double mb = std::atof(line.c_str() + line.find(':') + 1) / 1024.0;
    if (line.starts_with("Pss:")) m.pss_mb = mb;
    if (line.starts_with("Anonymous:")) m.anon_mb = mb;
  }
  return m;
}

// CPU of the tree over the spell, as a share of one core: the whole tree
// and the program's own process.
struct Spell {
  double wall_s = 0;
  double cpu = 0;
  double own = 0;
  std::map<pid_t, ProcessTimes> before, after;
};

Spell measure(pid_t root, int seconds) {
  Spell s;
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  s.before = tree_of(root);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  s.after = tree_of(root);
  s.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long long ticks = 0;
  for (const auto& [pid, now] : s.after) {
    const auto was = s.before.find(pid);
    const long long used = now.ticks - (was == s.before.end() ? 0 : was->second.ticks);
    ticks += used;
    if (pid == root) s.own = 100.0 * static_cast<double>(used) / static_cast<double>(ticks_per_second) / s.wall_s;
  }
  s.cpu = 100.0 * static_cast<double>(ticks) / static_cast<double>(ticks_per_second) / s.wall_s;
  return s;
}

std::string load_average() {
  std::string load = read_bytes("/proc/loadavg");
  return load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
}

}  // namespace

int main(int argc, char** argv) {
  const int settle_s = argc > 1 ? std::max(0, std::atoi(argv[1])) : 20;
  const int measure_s = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const std::string program = argc > 3 && argv[3][0] != '\0' ? argv[3] : TAMBOA_DESKTOP_BIN;

  tamboa::testing::TestDisplay display;
  if (!display.ok()) {
    std::fprintf(stderr, "desktop_rest: no display\n");
    return 1;
  }
  const fs::path home = tamboa::testing::make_temp_folder("desktop-rest");
  const fs::path config = home / "config";
  fs::create_directories(config);
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all);
  // Not a first start: onboarding would open over the Dorvel window.
  std::ofstream(config / "ui.json") << "{}";

  tamboa::testing::SpawnedProcess desktop;
  const bool started = desktop.start({program},
                                     {{"HOME", home.string()},
                                      {"TAM_BOA_CONFIG_DIR", config.string()},
                                      {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                                      {"DISPLAY", display.display()},
                                      {"PATH", "/usr/bin:/bin"}},
                                     (home / "desktop.out").string());
  const auto diag = [&] { return read_bytes(config / "logs" / "diag.log"); };
  const bool up = started && tamboa::testing::eventually(
                                 [&] { return diag().find("page-load window=dorvel finished") != std::string::npos; },
                                 60s, 100ms);
  if (!up) {
    std::fprintf(stderr, "desktop_rest: the Dorvel page did not load\n%s\n", read_bytes(home / "desktop.out").c_str());
    fs::remove_all(home);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(settle_s));

  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  const Spell still = measure(desktop.pid(), measure_s);
  std::printf("desktop_rest: settled %d s, measured %.1f s, load average %s\n", settle_s, still.wall_s,
              load_average().c_str());
  double pss = 0, anon = 0;
  for (const auto& [pid, now] : still.after) {
    const auto was = still.before.find(pid);
    const long long used = now.ticks - (was == still.before.end() ? 0 : was->second.ticks);
    const Memory m = memory_of(pid);
    pss += m.pss_mb;
    anon += m.anon_mb;
    std::printf("  %-7d %-18s cpu %5.2f%%  pss %7.1f MB  anon %7.1f MB\n", pid, now.name.c_str(),
                100.0 * static_cast<double>(used) / static_cast<double>(ticks_per_second) / still.wall_s, m.pss_mb,
                m.anon_mb);
  }
  std::printf("desktop_rest: %zu processes, cpu %.2f%% of one core (floor %.0f%%; the program %.2f%%), pss %.1f MB "
              "(floor %.0f MB), anon %.1f MB\n",
              still.after.size(), still.cpu, cpu_floor_percent, still.own, pss, pss_floor_mb, anon);

  // One xdotool run moves the pointer every 50 ms for the whole spell, in
  // the lower half of the screen (the Dorvel window sits at the top).
  std::vector<std::string> moves{"/usr/bin/xdotool"};
  for (int i = 0; i < measure_s * 20 + 20; ++i) {
    moves.insert(moves.end(), {"mousemove", std::to_string(100 + (i * 37) % 1000), std::to_string(500 + (i * 13) % 250),
                               "sleep", "0.05"});
  }
  tamboa::testing::SpawnedProcess mover;
  mover.start(moves, {{"DISPLAY", display.display()}, {"PATH", "/usr/bin:/bin"}}, (home / "mover.out").string());
  const Spell moving = measure(desktop.pid(), measure_s);
  mover.stop(SIGTERM, 2000ms);
  std::printf("desktop_rest: pointer moving, cpu %.2f%% of one core (floor %.0f%%; the program %.2f%%)\n", moving.cpu,
              cpu_floor_percent, moving.own);
  const double cpu = std::max(still.cpu, moving.cpu);
  desktop.stop(SIGTERM, 5000ms);
  fs::remove_all(home);
  if (cpu > cpu_floor_percent || pss > pss_floor_mb) {
    std::fprintf(stderr, "desktop_rest: past the floor\n");
    return 1;
  }
  return 0;
}
