// The agent watch: hosts that stay away, the Codex and Antigravity rules,
// what a gone host does to the rows, restart rows against real processes,
// a scan that fails, and the offline cue.
#include "desktop/native/cards/agent_watch.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "adapters/live/timestamps.hpp"
#include "bridge/server/live_publishing.hpp"
#include "platform/process_scan.hpp"
#include "platform/text.hpp"
#include "road_fixture.hpp"
#include "tests/support/spawned_process.hpp"

namespace tamboa::app::app_test {
namespace {

using platform::ProcessEntry;
using sessions::AntigravityKind;
using sessions::CodexProcess;
using sessions::GoneHost;
using sessions::RestartEntry;
using Rows = std::vector<live::LiveSession>;

// Builds a row with a detail and a cue already set, so that a test can see them cleared. Both
// stamps name the same instant, 100 s or 100,000 ms after the epoch; tests that put rows into a
// running bridge give them the present time with fresh().
live::LiveSession row(std::string id, std::string agent, std::string state, std::string surface = "") {
  live::LiveSession r;
  r.id = std::move(id);
  r.agent = std::move(agent);
  r.state = std::move(state);
  r.detail = "Bash";
  r.surface = std::move(surface);
  r.cue = live::SessionCue{};
  r.updated_at = 100;
  r.updated_at_ms = 100'000;
  return r;
}

// Keeps the order of the rows, so comparing two of these lists checks which rows are left, their
// states and their order at once.
std::vector<std::string> ids_states(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id + "=" + r.state);
  return out;
}

TEST(HostPresence, AbsenceCountsFromTheFirstScanWithoutTheHostAndIsReportedOnce) {
  struct Step {
    const char* host;
    bool present;
    std::uint64_t now;
    bool reported;
  };
  // The steps share one HostPresence and must run in this order. The late vscode steps show that a
  // clock going back does not move the start of an absence: it began at 1030, 1020 counts as 0 s,
  // 1039 as 9 s and 1040 as 10 s. Had the start moved to 1020, the step at 1039 would already have
  // been reported.
  const Step steps[] = {
      {"cursor", false, 1000, false},  // first seen away
      {"cursor", false, 1009, false},  // 9 s
      {"cursor", false, 1010, true},   // 10 s: once
      {"cursor", false, 1030, false},  // still away: not again
      {"vscode", false, 1030, false},  // each host on its own
      {"cursor", true, 1031, false},   // back: both forgotten
      {"cursor", false, 1040, false},  // a new absence
      {"cursor", false, 1049, false},
      {"cursor", false, 1050, true},
      {"vscode", false, 1020, false},  // a clock that went back counts as 0
      {"vscode", false, 1039, false},
      {"vscode", false, 1040, true},
  };
  sessions::HostPresence presence;
  int i = 0;
  for (const auto& s : steps) {
    EXPECT_EQ(sessions::track_host_presence(presence, s.host, s.present, s.now), s.reported) << "step " << i;
    ++i;
  }
}

TEST(HostRules, CodexAndAntigravityProcessesByTheirPath) {
  struct Case {
    ProcessEntry process;
    CodexProcess codex;
    AntigravityKind agy;
  };
  // Each process goes through both classifiers, so a case also proves that the other family does
  // not claim it. The stem is trimmed and compared without case, and a blank path counts as none.
  // With a path, the folders decide: "codex" is a CLI under /usr/local/bin but the app under
  // /opt/Codex. Without one the stem has to do, and there "Antigravity IDE" with a space is the
  // IDE while "antigravity-ide" matches nothing.
  const Case cases[] = {
      {{"codex", 1, ""}, CodexProcess::cli, AntigravityKind::none},
      {{" Codex ", 1, "  "}, CodexProcess::cli, AntigravityKind::none},
      {{"codex", 1, "/home/u/.npm/lib/node_modules/@openai/codex/bin/codex"}, CodexProcess::cli, AntigravityKind::none},
      {{"codex", 1, "C:\\Users\\u\\AppData\\OpenAI\\Codex\\bin\\codex.exe"}, CodexProcess::cli, AntigravityKind::none},
      {{"codex", 1, "/usr/local/bin/codex"}, CodexProcess::cli, AntigravityKind::none},
      {{"codex", 1, "/opt/Codex/codex"}, CodexProcess::app, AntigravityKind::none},
      {{"Codex", 1, "C:\\Program Files\\Codex\\Codex.exe"}, CodexProcess::app, AntigravityKind::none},
      {{"codex-helper", 1, ""}, CodexProcess::none, AntigravityKind::none},
      {{"agy", 2, "/home/u/.local/antigravity-cli/agy"}, CodexProcess::none, AntigravityKind::cli},
      {{"antigravity", 2, "/opt/Antigravity/resources/cli/antigravity"}, CodexProcess::none, AntigravityKind::cli},
      {{"Antigravity IDE", 2, "/opt/Antigravity/Antigravity IDE"}, CodexProcess::none, AntigravityKind::ide},
      {{"Antigravity IDE", 2, ""}, CodexProcess::none, AntigravityKind::ide},
      {{"antigravity", 2, "/opt/antigravity-ide/antigravity"}, CodexProcess::none, AntigravityKind::ide},
      {{"antigravity", 2, "/opt/Antigravity IDE/bin/antigravity"}, CodexProcess::none, AntigravityKind::ide},
      {{"antigravity", 2, "/opt/Antigravity/antigravity"}, CodexProcess::none, AntigravityKind::app},
      {{"agy", 2, ""}, CodexProcess::none, AntigravityKind::app},
      {{"antigravity-ide", 2, ""}, CodexProcess::none, AntigravityKind::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sessions::codex_process(c.process), c.codex) << c.process.stem << " " << c.process.path;
    EXPECT_EQ(sessions::antigravity_kind(c.process), c.agy) << c.process.stem << " " << c.process.path;
  }
  // Forward slashes become backslashes and letters go to lower case, so that one spelling of a
  // folder matches paths of either style.
  EXPECT_EQ(sessions::normalize_path_slashes("C:/Users/AB\\x"), "c:\\users\\ab\\x");
}

// Hosts gone from the first scan at 0 are acted on at the first scan at
// least 10 s later, in table order.
TEST(HostCheck, EveryHostOfTheTableWithItsRecord) {
  sessions::HostWatch watch;
  // The first scan only starts the absences, even though no host is running, so nothing is acted
  // on until a later scan.
  EXPECT_TRUE(sessions::host_check(watch, {}, 0).empty());
  const auto gone = sessions::host_check(watch, {}, 10);
  // The fourth value is include_unsurfaced, whether rows without a surface belong to the host too.
  // The last one chooses what happens to the rows: true turns busy ones idle, false removes them,
  // as the row cases further down show. Changing the order of the host table breaks this
  // comparison.
  const std::vector<GoneHost> want = {
      {"cursor", "cursor", "", true, true},
      {"vscode", "vscode", "", true, false},
      {"windsurf", "windsurf", "", true, true},
      {"codex-app", "codex", "app", true, true},
      {"claude-desktop", "claude", "", true, true},
      {"antigravity-ide", "antigravity", "ide", true, true},
      {"antigravity", "antigravity", "app", false, true},
  };
  EXPECT_EQ(gone, want);
  EXPECT_TRUE(sessions::host_check(watch, {}, 30).empty()) << "each absence once";
}

TEST(HostCheck, ACodexCliStandsForTheAppOnlyUntilTheAppHasBeenSeen) {
  const ProcessEntry cli{"codex", 10, "/usr/lib/node_modules/@openai/codex/bin/codex"};
  const ProcessEntry app{"codex", 11, "/opt/Codex/codex"};
  // Picks out the Codex record alone, because the other hosts of the table are absent in these
  // scans as well and turn up in the same results.
  auto codex_gone = [](const std::vector<GoneHost>& gone) -> std::optional<GoneHost> {
    for (const auto& g : gone) {
      if (g.host == "codex-app") return g;
    }
    return std::nullopt;
  };
  {
    // Only ever a CLI: present while it runs, gone 10 s after it ended,
    // rows without a surface included.
    sessions::HostWatch watch;
    // The CLI counts as the app's presence at 0 and 20, so the absence starts only with the scan
    // at 21 and is reported at 31, 10 s later. No CLI is left by then, so rows without a surface
    // are included.
    EXPECT_EQ(codex_gone(sessions::host_check(watch, {cli}, 0)), std::nullopt);
    EXPECT_EQ(codex_gone(sessions::host_check(watch, {cli}, 20)), std::nullopt);
    EXPECT_EQ(codex_gone(sessions::host_check(watch, {}, 21)), std::nullopt);
    EXPECT_EQ(codex_gone(sessions::host_check(watch, {}, 31)), (GoneHost{"codex-app", "codex", "app", true, true}));
  }
  {
    // The app closes while a CLI keeps running: only rows with surface app.
    sessions::HostWatch watch;
    EXPECT_EQ(codex_gone(sessions::host_check(watch, {app, cli}, 0)), std::nullopt);
    // Once set, this flag stops a CLI from standing in for the app. The absence therefore starts
    // at 1 although the CLI still runs, and is reported at 11. Rows without a surface are left
    // out, as they may belong to that CLI.
    EXPECT_TRUE(watch.codex_app_seen);
    EXPECT_EQ(codex_gone(sessions::host_check(watch, {cli}, 1)), std::nullopt);
    EXPECT_EQ(codex_gone(sessions::host_check(watch, {cli}, 11)), (GoneHost{"codex-app", "codex", "app", false, true}));
  }
  {
    // An Antigravity app or CLI keeps rows without a surface out of the IDE's absence.
    sessions::HostWatch watch;
    const ProcessEntry agy_cli{"agy", 12, "/x/antigravity-cli/agy"};
    sessions::host_check(watch, {agy_cli}, 0);
    const auto gone = sessions::host_check(watch, {agy_cli}, 10);
    ASSERT_GE(gone.size(), 1u);
    // Without this flag the test would pass when the IDE is not reported at all, since the check
    // inside the loop would never run.
    bool seen = false;
    for (const auto& g : gone) {
      if (g.host == "antigravity-ide") {
        seen = true;
        EXPECT_FALSE(g.include_unsurfaced);
      }
    }
    EXPECT_TRUE(seen);
  }
}

// Applies one gone host at a time to the same set of rows and compares every row, so that a change
// to a row of another agent shows up as well. Restart rows stay in each case, even where the
// host's other rows are removed: they depend on their own process, not on the host.
TEST(GoneHostRows, BusyRowsTurnIdleOrTheHostsRowsGoAndRestartRowsStay) {
  struct Case {
    const char* name;
    GoneHost gone;
    bool changed;
    std::vector<std::string> after;
  };
  // Each agent has rows that differ in one respect: busy or done, with a surface or without, or a
  // restart row. For Codex, x1 is the app's, x2 the CLI's and x3 has no surface, so x3 alone shows
  // the effect of include_unsurfaced. In c3, "question" counts as busy, and its surface "ide" is
  // covered because the cursor record names no surface.
  const Rows before = {
      row("c1", "cursor", "thinking"),
      row("c2", "cursor", "done"),
      row("c3", "cursor", "question", "ide"),
      row("restart:cursor:42", "cursor", "restartToLink"),
      row("v1", "vscode", "done"),
      row("v2", "vscode", "running", "ide"),
      row("restart:vscode:7", "vscode", "restartToLink"),
      row("x1", "codex", "running", "app"),
      row("x2", "codex", "running", "cli"),
      row("x3", "codex", "writing"),
  };
  const Case cases[] = {
      {"cursor: busy rows idle",
       {"cursor", "cursor", "", true, true},
       true,
       {"c1=idle", "c2=done", "c3=idle", "restart:cursor:42=restartToLink", "v1=done", "v2=running",
        "restart:vscode:7=restartToLink", "x1=running", "x2=running", "x3=writing"}},
      {"vscode: every row but the restart row goes",
       {"vscode", "vscode", "", true, false},
       true,
       {"c1=thinking", "c2=done", "c3=question", "restart:cursor:42=restartToLink",
        "restart:vscode:7=restartToLink", "x1=running", "x2=running", "x3=writing"}},
      {"codex app with a CLI running: only surface app",
       {"codex-app", "codex", "app", false, true},
       true,
       {"c1=thinking", "c2=done", "c3=question", "restart:cursor:42=restartToLink", "v1=done", "v2=running",
        "restart:vscode:7=restartToLink", "x1=idle", "x2=running", "x3=writing"}},
      {"codex app, no CLI: rows without a surface too",
       {"codex-app", "codex", "app", true, true},
       true,
       {"c1=thinking", "c2=done", "c3=question", "restart:cursor:42=restartToLink", "v1=done", "v2=running",
        "restart:vscode:7=restartToLink", "x1=idle", "x2=running", "x3=idle"}},
      {"agent compared as exact text",
       {"claude-desktop", "Cursor", "", true, true},
       false,
       ids_states(before)},
  };
  for (const auto& c : cases) {
    // A new copy for each case, since apply_gone_host changes the rows in place.
    Rows rows = before;
    EXPECT_EQ(sessions::apply_gone_host(rows, c.gone, 1'700'000'123'456), c.changed) << c.name;
    EXPECT_EQ(ids_states(rows), c.after) << c.name;
  }
  // A row turned idle also loses its detail and cue and takes the given time. The seconds are the
  // milliseconds divided by 1000 and cut off: 1,700,000,123,456 ms gives 1,700,000,123 s.
  Rows rows = {row("c1", "cursor", "thinking")};
  sessions::apply_gone_host(rows, {"cursor", "cursor", "", true, true}, 1'700'000'123'456);
  EXPECT_EQ(rows[0].detail, "");
  EXPECT_EQ(rows[0].cue, std::nullopt);
  EXPECT_EQ(rows[0].updated_at, 1'700'000'123u);
  EXPECT_EQ(rows[0].updated_at_ms, 1'700'000'123'456u);
}

TEST(RestartMatch, ARowIsBackedByItsPidUnderOneOfTheAgentsNames) {
  // A pid alone is not enough, as the system may give it to another program later. Pid 77 runs but
  // is "node", so it does not back a cursor entry, and 4242 is "Cursor", so it does not back a
  // codex one. Case and surrounding blanks in the stem are ignored. Pid 79 is not running, and
  // "nobody" has no matching name.
  const std::vector<ProcessEntry> processes = {{"Cursor", 4242, ""}, {"node", 77, ""}, {" claude ", 78, ""}};
  const std::vector<RestartEntry> entries = {
      {"cursor", 4242}, {"cursor", 77}, {"claude", 78}, {"claude", 79}, {"nobody", 4242}, {"codex", 4242},
  };
  EXPECT_EQ(sessions::watch_match_processes(entries, processes),
            (std::vector<RestartEntry>{{"cursor", 4242}, {"claude", 78}}));
}

TEST(ProcessStem, TheLastExtensionGoes) {
  // Only the part after the last dot goes, so "python3.11" becomes "python3" and "a.b.c" becomes
  // "a.b". A dot at the very start does not begin an extension, which keeps ".hidden" whole.
  const std::pair<const char*, const char*> cases[] = {
      {"Code.exe", "Code"}, {"node", "node"}, {"python3.11", "python3"}, {".hidden", ".hidden"},
      {"a.b.c", "a.b"}, {"Antigravity IDE", "Antigravity IDE"}, {"", ""},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(platform::process_stem(name), stem) << name;
}

// The watch runs for good: a test ends it with the runtime, before what
// its scan reaches goes out of scope.
struct WatchEnd {
  // Declare a WatchEnd after everything the scan captures by reference. Locals are destroyed in
  // reverse order, so the runtime's threads are then joined before those captures go, also when a
  // failed ASSERT leaves the test early.
  runtime::Runtime& rt;
  ~WatchEnd() {
    rt.stop();
    rt.join();
  }
};

// Copies of a harmless program under the names the watch looks for.
class NamedChildren : public RoadTest {
 protected:
  // The scan reads a program's stem and path from its file, so the name and folders of the copy
  // decide how it is classified.
  std::string copy_as(const std::filesystem::path& where) {
    std::filesystem::create_directories(where.parent_path());
    std::filesystem::copy_file("/bin/sleep", where, std::filesystem::copy_options::overwrite_existing);
    return where.string();
  }
  // The argument makes the child sleep for 600 s, far longer than a test needs. The fixture's list
  // owns the child, and back() is the one started last.
  pid_t start(const std::filesystem::path& program) {
    children.emplace_back(std::make_unique<tamboa::testing::SpawnedProcess>());
    children.back()->start({program.string(), "600"}, {});
    return children.back()->pid();
  }
  // Gives nullopt both when the scan fails and when the pid is not in it, so callers ask again
  // until the child appears.
  std::optional<ProcessEntry> scanned(pid_t pid) {
    const auto all = platform::scan_processes();
    if (!all) return std::nullopt;
    for (const auto& p : *all) {
      if (p.pid == static_cast<std::uint32_t>(pid)) return p;
    }
    return std::nullopt;
  }
  std::vector<std::unique_ptr<tamboa::testing::SpawnedProcess>> children;
};

TEST_F(NamedChildren, TheScanGivesTheirStemsPathsAndClasses) {
  const auto bin = home / "bin";
  const auto cursor = copy_as(bin / "cursor");
  const auto codex = copy_as(bin / "lib" / "openai" / "codex" / "bin" / "codex");
  const auto codex_app = copy_as(home / "Codex" / "codex");
  const auto agy = copy_as(home / "Antigravity" / "Antigravity IDE");
  const pid_t p1 = start(cursor), p2 = start(codex), p3 = start(codex_app), p4 = start(agy);
  ASSERT_TRUE(p1 > 0 && p2 > 0 && p3 > 0 && p4 > 0);
  struct Want {
    pid_t pid;
    std::string stem, path;
    CodexProcess codex;
    AntigravityKind agy;
  };
  const Want wants[] = {
      {p1, "cursor", cursor, CodexProcess::none, AntigravityKind::none},
      {p2, "codex", codex, CodexProcess::cli, AntigravityKind::none},
      {p3, "codex", codex_app, CodexProcess::app, AntigravityKind::none},
      {p4, "Antigravity IDE", agy, CodexProcess::none, AntigravityKind::ide},
  };
  for (const auto& w : wants) {
    std::optional<ProcessEntry> got;
    // A child shows its own program once its exec has happened.
    ASSERT_TRUE(runtime_test::eventually([&] {
      got = scanned(w.pid);
      return got && got->path == w.path;
    })) << w.path;
    EXPECT_EQ(got->stem, w.stem);
    EXPECT_EQ(sessions::codex_process(*got), w.codex) << w.path;
    EXPECT_EQ(sessions::antigravity_kind(*got), w.agy) << w.path;
  }

  // The bridge gets every stem of the scan, lower-cased, in scan order.
  std::mutex mutex;
  // Every successful scan is kept, because the names read from the bridge may come from an earlier
  // scan than the newest one. The scan runs on the runtime's threads while the test reads this
  // list, hence the mutex.
  std::vector<std::vector<ProcessEntry>> scans;
  sessions::AgentWatchOptions options;
  options.tick = 1ms;
  options.scan_spacing = 0ms;
  options.scan = [&] {
    auto got = platform::scan_processes();
    std::lock_guard held(mutex);
    if (got) scans.push_back(*got);
    return got;
  };
  start_bridge();
  const WatchEnd ending{rt};
  runtime::spawn(rt.executor(), sessions::agent_watch_task(road, options));
  std::vector<std::string> names, expected;
  ASSERT_TRUE(runtime_test::eventually([&] {
    {
      // The names are copied under the bridge's lock, which is released before the test's own
      // mutex is taken, so the two are not held together here. The copy that matched stays in
      // `names` for the checks after the wait.
      std::lock_guard held(bridge->process_names_mutex);
      names = bridge->process_names;
    }
    std::lock_guard held(mutex);
    for (const auto& scan : scans) {
      expected.clear();
      for (const auto& p : scan) expected.push_back(text::ascii_lower(p.stem));
      if (expected == names) return true;
    }
    return false;
  }));
  EXPECT_NE(std::find(names.begin(), names.end(), "antigravity ide"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "cursor"), names.end());
}

// Takes the rows by value, so the coroutine owns them while it waits for the sessions lock that
// the watch uses too.
runtime::Task<void> put_rows(server::BridgeState& bridge, Rows rows) {
  auto held = co_await bridge.sessions_lock.lock();
  bridge.sessions = std::move(rows);
}

runtime::Task<Rows> rows_of(server::BridgeState& bridge) {
  auto held = co_await bridge.sessions_lock.lock();
  co_return bridge.sessions.rows();
}

// The seconds are derived from the milliseconds just read, so both stamps name the same instant.
live::LiveSession fresh(live::LiveSession r) {
  r.updated_at_ms = live::now_ms();
  r.updated_at = r.updated_at_ms / 1000;
  return r;
}

TEST_F(NamedChildren, ARestartRowGoesSoonAfterItsProcessEnds) {
  const pid_t pid = start(copy_as(home / "bin" / "cursor"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(runtime_test::eventually([&] { return scanned(pid) && scanned(pid)->stem == "cursor"; }));
  const std::string id = "restart:cursor:" + std::to_string(pid);
  start_bridge();
  // The second row has the same agent but is no restart row. It shows that the end of the process
  // removes the restart row alone.
  run(put_rows(*bridge, {fresh(row(id, "cursor", "restartToLink")), fresh(row("s1", "cursor", "thinking"))}));
  std::atomic<int> scans{0};
  sessions::AgentWatchOptions options;  // the program's own tick
  // Counts before scanning, so a count of 2 means that the first scan has already returned.
  options.scan = [&] {
    ++scans;
    return platform::scan_processes();
  };
  auto listener = bridge->session_channel.subscribe();
  const WatchEnd ending{rt};
  runtime::spawn(rt.executor(), sessions::agent_watch_task(road, options));
  // While the process runs its row stays, scan after scan.
  ASSERT_TRUE(tamboa::testing::eventually([&] { return scans.load() >= 2; }, 20s));
  EXPECT_EQ(ids_states(run(rows_of(*bridge))), (std::vector<std::string>{id + "=restartToLink", "s1=thinking"}));
  children.back()->stop(SIGKILL, 2000ms);
  const auto killed = std::chrono::steady_clock::now();
  // The wait allows 20 s although the limit checked next is 6 s, so a removal that comes late is
  // reported as late and not merely as a failed wait.
  ASSERT_TRUE(tamboa::testing::eventually([&] { return run(rows_of(*bridge)).size() == 1; }, 20s));
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 4s + 2s) << "within a tick or two";
  // The thinking row is still busy here because a host has to be away for 10 s before its rows
  // turn idle, and this point is reached within about 6 s.
  EXPECT_EQ(ids_states(run(rows_of(*bridge))), (std::vector<std::string>{"s1=thinking"}));
}

// A scan that returns nullopt says nothing about what is running, so it must not be taken for an
// empty process list. The pid 4000000000 fits in 32 bits but lies above what Linux hands out, so
// an empty list would have removed the restart row.
TEST_F(RoadTest, AFailedScanRemovesNothingAndKeepsTheNames) {
  start_bridge();
  run(put_rows(*bridge, {fresh(row("restart:cursor:4000000000", "cursor", "restartToLink")),
                         fresh(row("c1", "cursor", "thinking"))}));
  {
    std::lock_guard held(bridge->process_names_mutex);
    bridge->process_names = {"kept"};
  }
  std::atomic<int> scans{0};
  sessions::AgentWatchOptions options;
  options.tick = 1ms;
  options.scan_spacing = 0ms;
  options.scan = [&]() -> std::optional<std::vector<ProcessEntry>> {
    ++scans;
    return std::nullopt;
  };
  const WatchEnd ending{rt};
  runtime::spawn(rt.executor(), sessions::agent_watch_task(road, options));
  ASSERT_TRUE(runtime_test::eventually([&] { return scans.load() >= 20; }));
  const auto rows = run(rows_of(*bridge));
  EXPECT_EQ(ids_states(rows),
            (std::vector<std::string>{"restart:cursor:4000000000=restartToLink", "c1=thinking"}));
  // Declared after `ending`, so this lock is released before the runtime is joined, and a watch
  // waiting for it could still finish.
  std::lock_guard held(bridge->process_names_mutex);
  EXPECT_EQ(bridge->process_names, (std::vector<std::string>{"kept"}));
}

TEST_F(RoadTest, AnEmptyScanRemovesTheRestartRowThatNoProcessBacks) {
  start_bridge();
  run(put_rows(*bridge, {fresh(row("restart:cursor:4000000000", "cursor", "restartToLink")),
                         fresh(row("c1", "cursor", "thinking"))}));
  sessions::AgentWatchOptions options;
  options.tick = 1ms;
  // An empty list is a successful scan that found no process, unlike nullopt. The restart row
  // therefore goes and the published names are emptied, while c1 stays busy because its host has
  // not yet been away for 10 s.
  options.scan = [] { return std::optional<std::vector<ProcessEntry>>(std::vector<ProcessEntry>{}); };
  auto listener = bridge->session_channel.subscribe();
  const WatchEnd ending{rt};
  runtime::spawn(rt.executor(), sessions::agent_watch_task(road, options));
  ASSERT_TRUE(runtime_test::eventually([&] { return run(rows_of(*bridge)).size() == 1; }));
  EXPECT_EQ(ids_states(run(rows_of(*bridge))), (std::vector<std::string>{"c1=thinking"}));
  {
    std::lock_guard held(bridge->process_names_mutex);
    EXPECT_TRUE(bridge->process_names.empty());
  }
}

TEST_F(RoadTest, HandBacksPlayOfflineOnceWithinTenMinutes) {
  shell.open("dorvel");
  start_bridge();
  page_alive();
  std::atomic<int> scans{0};
  sessions::AgentWatchOptions options;
  options.tick = 1ms;
  options.scan_spacing = 0ms;
  options.scan = [&] {
    ++scans;
    return std::optional<std::vector<ProcessEntry>>(std::vector<ProcessEntry>{});
  };
  const WatchEnd ending{rt};
  runtime::spawn(rt.executor(), sessions::agent_watch_task(road, options));
  // Copies the cues under the shell's mutex, since the watch plays them from the runtime's
  // threads.
  auto cues = [&] {
    std::lock_guard held(shell.mutex);
    return shell.cues;
  };
  for (int i = 0; i < 2; ++i) {
    // The count is not tied to one bridge, so the test compares it with its value just before the
    // hand back instead of with a fixed number.
    const auto before = server::hand_back_count();
    auto waiting = add_waiting("req_" + std::to_string(i));
    run(server::hand_back_all(*bridge));
    ASSERT_EQ(server::hand_back_count(), before + 1);
    ASSERT_TRUE(runtime_test::eventually([&] { return !cues().empty(); }));
  }
  // The watch has seen the second hand back when a third passes through.
  auto waiting = add_waiting("req_3");
  run(server::hand_back_all(*bridge));
  // Each scan is a tick; a tick after the scan's ends with the check.
  const int at = scans.load();
  // If `at` is 50, the test waits for scan 53 to start; the ticks of scans 51 and 52, which both
  // started after the hand back, are over by then.
  ASSERT_TRUE(runtime_test::eventually([&] { return scans.load() >= at + 3; }));
  // Three hand backs within the ten minutes leave exactly one cue; a second "offline" would make
  // this list longer.
  EXPECT_EQ(cues(), (std::vector<std::string>{"offline"}));
}

}  // namespace
}  // namespace tamboa::app::app_test
