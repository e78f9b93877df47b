// The built tam-boa-desktop brings its bridge up headless under a display of
// its own, each run with a fresh configuration folder: bridge.json made or
// kept, a taken port replaced, a damaged file set aside, the former folder's
// file brought over, and real hook runs reaching the bridge.
#include "bridge/config/stored_bridge.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/spawned_process.hpp"
#include "tests/support/held_port.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_display.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::mode_of;
using testing::read_bytes;
using testing::SpawnedProcess;
using testing::write_bytes;
using testing::HeldPort;

// 64 characters, the length the program accepts, so a stored file with this token is kept and
// later checks can recognise it.
const std::string legacy_token(64, 'd');

// Builds the text of a bridge.json by hand, so that tests can compare the file byte for byte with
// what they wrote.
std::string record(int port, const std::string& token) {
  return "{\n  \"port\": " + std::to_string(port) + ",\n  \"token\": \"" + token + "\"\n}";
}

// The status line of GET /health with the token, or none without an answer.
std::optional<std::string> health(std::uint16_t port, const std::string& token) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the other side into a failed send. Without it
    // SIGPIPE would end the whole test program.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      const auto until = std::chrono::steady_clock::now() + 5s;
      char buf[4096];
      // The request asks for "Connection: close", so the end of the reply shows as recv returning
      // 0. Polling in steps of 100 ms lets the loop look at its 5 s limit even when nothing
      // arrives.
      while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  ::close(fd);
  // A refused connection, a failed send and silence all come out as no answer. Otherwise the whole
  // reply is returned, body included, because a caller searches it for the JSON.
  if (reply.empty()) return std::nullopt;
  return reply;
}

class BridgeStartup : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_TRUE(display.ok());
    fs::create_directories(home / "runtime");
    // The folder serves as XDG_RUNTIME_DIR, which must be open to its owner alone.
    fs::permissions(home / "runtime", fs::perms::owner_all);
  }
  void TearDown() override {
    // A failed ASSERT leaves the test before its own stop(), so a desktop still running is ended
    // here, ahead of the base class's teardown.
    if (desktop.running()) desktop.stop(SIGTERM, 10s);
    TempHome::TearDown();
  }

  // Every path given here lies under the test's own folders, and the display is the fixture's.
  // Leak detection is switched off for builds with AddressSanitizer, so leaks reported at exit do
  // not change the exit code that stop() checks.
  std::map<std::string, std::string> env() const {
    return {
        {"HOME", home.string()},
        {"TAM_BOA_CONFIG_DIR", config.string()},
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"TAM_BOA_HOOK_LOG", (home / "hook-trace.log").string()},
        {"DISPLAY", display.display()},
        {"PATH", "/usr/bin:/bin"},
        {"LANG", "C"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
  }
  std::string output() const { return read_bytes(home / "desktop.out"); }
  std::string dorvel_log() const { return read_bytes(config / "logs" / "dorvel.log"); }

  // Counts finished start-ups rather than looking for one, because the log stays in place when a
  // test starts the desktop twice. After the first run the count is 1, and the second start is
  // done when it reaches 2.
  std::size_t start_ups_done() const {
    const std::string log = dorvel_log();
    std::size_t count = 0;
    for (auto at = log.find("relay off"); at != std::string::npos; at = log.find("relay off", at + 1)) ++count;
    return count;
  }
  // Started, and its start-up task at its end ("relay off" is its last line).
  void start_and_wait() {
    // The count has to be taken before the process starts. Taken later, it could already include
    // the new line, and the wait would run out after 20 s.
    const std::size_t before = start_ups_done();
    ASSERT_TRUE(desktop.start({TAMBOA_DESKTOP_BIN}, env(), (home / "desktop.out").string()));
    ASSERT_TRUE(eventually([&] { return start_ups_done() > before; }, 20s)) << output() << dorvel_log();
  }
  void stop() {
    // No value means the process did not end within 10 s of SIGTERM. Exit code 0 shows that it
    // handled the signal and shut down in order, since an unhandled SIGTERM would kill it.
    const auto end = desktop.stop(SIGTERM, 10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, 0) << output();
  }
  config::StoredBridge stored() const {
    auto read = config::parse_stored_bridge(read_bytes(config / "bridge.json"));
    EXPECT_TRUE(read) << read.error().message;
    // A file that does not parse has already failed the test above. The default value lets the
    // caller go on without reading a result that is not there.
    return read.value_or(config::StoredBridge{});
  }
  bool has_notice() const { return dorvel_log().find("bridge notice=") != std::string::npos; }

  // Declared before the process, so it is destroyed after it: the display outlives the desktop
  // that draws on it.
  testing::TestDisplay display;
  SpawnedProcess desktop;
};

TEST_F(BridgeStartup, FirstStartMakesBridgeJsonAndServesHealth) {
  start_and_wait();
  const auto bridge = stored();
  EXPECT_NE(bridge.port, 0) << "the bound port is written back";
  EXPECT_TRUE(config::is_valid_token(bridge.token));
  EXPECT_EQ(mode_of(config / "bridge.json"), 0600u);
  EXPECT_EQ(mode_of(config), 0700u);
  const auto reply = health(bridge.port, bridge.token);
  ASSERT_TRUE(reply) << output();
  EXPECT_EQ(reply->rfind("HTTP/1.1 200", 0), 0u) << *reply;
  EXPECT_NE(reply->find(R"({"ok":true})"), std::string::npos) << *reply;
  // Same port and same request with another token, so the 401 can only come from the token check.
  const auto refused = health(bridge.port, std::string(64, '0'));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->rfind("HTTP/1.1 401", 0), 0u) << *refused;
  EXPECT_FALSE(has_notice()) << dorvel_log();
  EXPECT_EQ(output().find("bridge did not start"), std::string::npos) << output();
  stop();
}

TEST_F(BridgeStartup, FreeStoredPortIsKept) {
  std::uint16_t port = 0;
  {
    // The probe finds a port the system has free and gives it up at the end of this block. It must
    // be gone before the desktop starts, or the port would count as taken.
    HeldPort probe;
    port = probe.port();
  }
  fs::create_directories(config);
  write_bytes(config / "bridge.json", record(port, legacy_token));
  start_and_wait();
  // Equal bytes show that port, token and layout all stayed as they were.
  EXPECT_EQ(read_bytes(config / "bridge.json"), record(port, legacy_token));
  EXPECT_TRUE(health(port, legacy_token));
  EXPECT_FALSE(has_notice()) << dorvel_log();
  stop();
}

TEST_F(BridgeStartup, TakenPortIsReplacedAndTheUserTold) {
  // Lives to the end of the test, so the stored port stays taken during the whole start-up.
  HeldPort taken;
  fs::create_directories(config);
  write_bytes(config / "bridge.json", record(taken.port(), legacy_token));
  // An HTTP hook entry that names the old port and cannot be rewritten.
  fs::create_directories(home / ".claude");
  // The JSON breaks off after a comma, so it cannot be parsed, yet the old port still stands in
  // its text.
  write_bytes(home / ".claude" / "settings.json",
              R"({"hooks": {"url": "http://127.0.0.1:)" + std::to_string(taken.port()) + "/hook/claude\", ");
  start_and_wait();
  const auto bridge = stored();
  EXPECT_NE(bridge.port, taken.port());
  EXPECT_NE(bridge.port, 0);
  // Only the port changes: whoever already holds the token can go on using it.
  EXPECT_EQ(bridge.token, legacy_token);
  EXPECT_EQ(mode_of(config / "bridge.json"), 0600u);
  const auto reply = health(bridge.port, legacy_token);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->rfind("HTTP/1.1 200", 0), 0u) << *reply;
  EXPECT_NE(dorvel_log().find("bridge notice=err.newPort"), std::string::npos) << dorvel_log();
  stop();
}

TEST_F(BridgeStartup, DamagedBridgeJsonIsSetAsideAndReplaced) {
  fs::create_directories(config);
  // The token has 63 characters, one too few, and this is what reason=bad-token in the log refers
  // to. The stored port does not save the file: it is set aside as a whole and the notice about a
  // new port follows.
  const std::string damaged = record(41000, std::string(63, 'a'));
  write_bytes(config / "bridge.json", damaged);
  start_and_wait();
  EXPECT_EQ(read_bytes(config / "bridge.json.bad"), damaged);
  const auto bridge = stored();
  EXPECT_TRUE(config::is_valid_token(bridge.token));
  EXPECT_NE(bridge.port, 0);
  const auto reply = health(bridge.port, bridge.token);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->rfind("HTTP/1.1 200", 0), 0u) << *reply;
  const auto log = dorvel_log();
  EXPECT_NE(log.find("bridge-credentials moved-aside to=bridge.json.bad reason=bad-token"), std::string::npos) << log;
  EXPECT_NE(log.find("bridge notice=err.newPort"), std::string::npos) << log;
  stop();
}

TEST_F(BridgeStartup, LegacyFileIsMigratedOnce) {
  const fs::path former = home / ".config" / "Quorvix";
  fs::create_directories(former);
  // Port 0 names no fixed port, so the health request below works only if the port really bound
  // was written back to the new file.
  write_bytes(former / "bridge.json", record(0, legacy_token));
  start_and_wait();
  EXPECT_EQ(stored().token, legacy_token);
  EXPECT_FALSE(fs::exists(former / "bridge.json"));
  // The first takeover moves the file without leaving a .migrated copy. That name appears only in
  // the second half, where the file is retired.
  EXPECT_FALSE(fs::exists(former / "bridge.json.migrated"));
  EXPECT_TRUE(health(stored().port, legacy_token));
  stop();

  // A former file that turns up again is retired, never taken over.
  const auto kept = read_bytes(config / "bridge.json");
  // This token differs from the one in use, so a second takeover would show in stored().
  write_bytes(former / "bridge.json", record(0, std::string(64, 'f')));
  start_and_wait();
  EXPECT_EQ(stored().token, legacy_token);
  EXPECT_EQ(read_bytes(former / "bridge.json.migrated"), record(0, std::string(64, 'f')));
  EXPECT_FALSE(fs::exists(former / "bridge.json"));
  stop();
}

TEST_F(BridgeStartup, SwitchedOffCrashReportIsDeletedUnsent) {
  fs::create_directories(config);
  // The setting is written before the start, since the report is dealt with during start-up.
  write_bytes(config / "ui.json", R"({"general": {"crashReports": false}})");
  write_bytes(config / "crash.txt", "version=0.1.0 os=linux loc=mod:0 unclean=0 msg=boom");
  start_and_wait();
  // start_and_wait returns once the start-up task has logged its last line, so the deletion can be
  // checked without a further wait.
  EXPECT_FALSE(fs::exists(config / "crash.txt"));
  stop();
}

TEST_F(BridgeStartup, WithoutAnAccountServiceACrashReportStaysUnsent) {
  fs::create_directories(config);
  const std::string report = "version=0.1.0 os=linux loc=mod:0 unclean=0 msg=boom";
  write_bytes(config / "crash.txt", report);
  start_and_wait();
  // Stopped before the files are read, so neither the report nor the log can change between the
  // checks.
  stop();
  EXPECT_EQ(read_bytes(config / "crash.txt"), report);
  const auto log = read_bytes(config / "logs" / "dorvel.log");
  const std::string line = "account service off: this build names none";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The first and the last match are at the same place, so the line occurs exactly once.
  EXPECT_EQ(log.find(line), log.rfind(line)) << "said once: " << log;
}

TEST_F(BridgeStartup, BridgeThatCannotStartIsOneLineOnStandardError) {
  // No configuration folder can be made under a plain file.
  write_bytes(home / "plain-file", "x");
  // start_and_wait cannot be used here: it reads the log in the configuration folder, which this
  // run cannot create. The captured output is watched instead.
  auto vars = env();
  vars["TAM_BOA_CONFIG_DIR"] = (home / "plain-file" / "config").string();
  ASSERT_TRUE(desktop.start({TAMBOA_DESKTOP_BIN}, vars, (home / "desktop.out").string()));
  // The whole program starts first (windows, pages): give a loaded machine time.
  EXPECT_TRUE(eventually([&] {
    return output().find("bridge did not start: Tam Boa couldn't start.\n") != std::string::npos;
  }, std::chrono::seconds(60))) << output();
  // A bridge that fails must not take the program down with it, and stop() then still expects exit
  // code 0.
  EXPECT_TRUE(desktop.running()) << "the rest of the program goes on";
  stop();
}

testing::ChildResult run_hook(const fs::path& home, const fs::path& config, const std::string& payload) {
  testing::ChildSpec spec;
  spec.argv = {TAMBOA_HOOK_PROGRAM, "-e", "codex"};
  spec.env = {{"HOME", home.string()}, {"TAM_BOA_CONFIG_DIR", config.string()}, {"PATH", "/usr/bin:/bin"}};
  spec.stdin_bytes = payload;
  return testing::run_child(spec);
}

// A hook's notification goes through POST /hook/command to the session list.
TEST_F(BridgeStartup, HookNotificationReachesTheSessionList) {
  start_and_wait();
  const auto run = run_hook(home, config,
                            R"({"hook_event_name":"UserPromptSubmit","session_id":"codex-startup-1","prompt":"hi"})");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The hook may end before the bridge has written its trace line, so the log is polled rather
  // than read once.
  EXPECT_TRUE(eventually([&] {
    return read_bytes(home / "hook-trace.log").find("live agent=codex") != std::string::npos;
  })) << read_bytes(home / "hook-trace.log");
  stop();
}

// With no live page the command route hands the request back at once with
// the desktop-closed reply.
TEST_F(BridgeStartup, HookDecisionGetsTheClosedReplyAtOnce) {
  start_and_wait();
  // Taken before the hook runs, so the limit below covers its whole life, from launch to exit.
  const auto started = std::chrono::steady_clock::now();
  const auto run = run_hook(home, config,
                            R"({"hook_event_name":"PermissionRequest","session_id":"codex-startup-2",)"
                            R"("tool_name":"Bash","tool_input":{"command":"npm test"}})");
  // Far below the 590 s the hook would wait for a card.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The hook program gives the same outcome word when no bridge answers;
  // the bridge's own trace line shows that the route took the request.
  EXPECT_TRUE(eventually([&] {
    return read_bytes(home / "hook-trace.log").find("live agent=codex") != std::string::npos;
  })) << read_bytes(home / "hook-trace.log");
  // The trace above shows only that the request arrived. This line in the bridge's hooks.log shows
  // how it was answered: app-closed, the result for a desktop without a live page.
  EXPECT_TRUE(eventually([&] {
    return read_bytes(config / "logs" / "hooks.log").find("agent=codex event=PermissionRequest result=app-closed") !=
           std::string::npos;
  })) << read_bytes(config / "logs" / "hooks.log");
  stop();
}

}  // namespace
}  // namespace tamboa
