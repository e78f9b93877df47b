// What the agent watch costs while the desktop is at rest: ten agent
// sessions in the bridge's list, 300 more processes running, the watch on
// its own tick and scan spacing for the whole window. The process's CPU
// time over the window, as a share of one core; exits 1 past its floor
// (0.5 %), so a regression shows in the next run.
//
//   agent_watch_load [seconds]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "adapters/live/timestamps.hpp"
#include "bridge/server/bridge_state.hpp"
#include "desktop/native/cards/agent_watch.hpp"
#include "desktop/native/cards/road.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

// POSIX leaves it to the program to declare this; the sleepers inherit the environment through it.
extern char** environ;

namespace {

using namespace tamboa;
using namespace std::chrono_literals;

constexpr int extra_processes = 300;
constexpr int session_count = 10;
// An upper limit despite its name: the run passes only while the measured share stays below it.
constexpr double floor_percent = 0.5;

// User and system time of all threads in this process. RUSAGE_SELF leaves out child processes, so
// the sleepers' own cost does not enter the figure.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Returns -1 when the process could not be started. The one-hour limit also ends the sleepers by
// themselves if the bench is stopped before it kills them.
pid_t start_sleeper() {
  char program[] = "/bin/sleep";
  char length[] = "3600";
  char* argv[] = {program, length, nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// The application's slots that the watch's road reaches.
struct Slots {
  runtime::Slot<std::vector<Card>> cards;
  runtime::Slot<std::optional<server::BridgeHandle>> running_bridge;
  std::atomic<bool> selftest_paused{false};
};

// Stores a running bridge where the watch's road looks for one. The sender moves into the stored
// handle and so lives as long as the handle does.
runtime::Task<void> put_bridge(Slots& state, std::shared_ptr<server::BridgeState> bridge,
                               runtime::ReplySender<bool> sender) {
  auto slot = co_await state.running_bridge.lock();
  *slot = app::RunningBridge{std::move(bridge), server::ShutdownTrigger(std::move(sender))};
}

// Fills the session list under its lock. Five agents against two alternating states give each
// agent one row of either kind: claude is thinking in row 0 and done in row 5.
runtime::Task<void> put_rows(server::BridgeState& bridge) {
  auto held = co_await bridge.sessions_lock.lock();
  const std::uint64_t now_ms = live::now_ms();
  const char* agents[] = {"claude", "codex", "cursor", "gemini", "windsurf"};
  for (int i = 0; i < session_count; ++i) {
    live::LiveSession row;
    row.id = "bench-" + std::to_string(i);
    row.agent = agents[i % 5];
    row.state = i % 2 == 0 ? "thinking" : "done";
    row.updated_at_ms = now_ms;
    row.updated_at = now_ms / 1000;
    bridge.sessions.push_back(std::move(row));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Windows shorter than ten seconds are raised to ten, and so is text that is not a number, since
  // atoi gives 0 for it. Without an argument the window is 60 seconds.
  const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
  std::vector<pid_t> children;
  for (int i = 0; i < extra_processes; ++i) {
    const pid_t pid = start_sleeper();
    // A failed start is skipped, so fewer sleepers may run; the process count in the report shows
    // how many were really there.
    if (pid > 0) children.push_back(pid);
  }

  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2, .blocking_threads = 1}};
  rt.start();
  Slots state;
  app::RoadSeams seams;
  dorvel::DorvelRecord dorvel;
  app::Road road{state.cards, state.running_bridge, state.selftest_paused, seams, rt.blocking_executor(), dorvel};
  server::BridgeConfig config;
  config.token = std::string(64, 'e');
  auto bridge = server::make_bridge_state(config, rt.executor(), rt.blocking_executor(), 0);
  auto shutdown = runtime::reply_slot<bool>(rt.executor(), false).first;
  runtime_test::run_task(rt.executor(), put_bridge(state, bridge, std::move(shutdown)));
  runtime_test::run_task(rt.executor(), put_rows(*bridge));

  std::size_t process_count = 0;
  // A scan made directly, before the counting wrapper exists, so it adds nothing to the reported
  // number of scans.
  if (const auto scanned = platform::scan_processes()) process_count = scanned->size();
  std::atomic<int> scans{0};
  sessions::AgentWatchOptions options;
  // Wraps the real scan to count it. The counter is atomic because the watch runs on the runtime's
  // threads while main reads it.
  options.scan = [&scans] {
    ++scans;
    return platform::scan_processes();
  };
  // Settled before the window opens: start-up costs are not the watch's.
  std::this_thread::sleep_for(500ms);
  // Read before the watch is started, so the cost of its first scan falls inside the window.
  const double before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  runtime::spawn(rt.executor(), sessions::agent_watch_task(road, options));
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double used = cpu_seconds() - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Over a 60 s window, 150 ms of processor time is 0.25 %; the floor is reached at 300 ms.
  const double percent = 100.0 * used / wall;

  // Done after the reading, so the sleepers are present for the whole window. All are killed
  // before the first wait, so they end together and not one by one.
  for (const pid_t pid : children) ::kill(pid, SIGKILL);
  for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);

  std::printf("agent watch at rest: %zu processes, %d sessions, %.0f s, %d scans, CPU %.1f ms = %.3f %% of one core"
              " (floor %.1f %%)\n",
              process_count, session_count, wall, scans.load(), used * 1000, percent, floor_percent);
  // Needed because _Exit does not flush stdio, and the report would be lost when output goes to a
  // pipe or file.
  std::fflush(stdout);
  // Leaves without running destructors, as the watch task is still active on state owned by main.
  // At least one scan is required, because a watch that never scanned would look cheap and pass.
  std::_Exit(percent < floor_percent && scans.load() > 0 ? 0 : 1);
}
