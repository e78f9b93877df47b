// The bridge start-up task in this process, for what only AppState shows:
// the running bridge, the credentials and the notice it stores.
#include "desktop/native/app/bridge_startup.hpp"

#include "bridge/config/stored_bridge.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/held_port.hpp"
#include "tests/support/temp_home.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;
using testing::HeldPort;

const std::string token(64, 'b');

// Same layout as the written file, so a test can compare the whole of bridge.json after the port
// has changed.
std::string record(int port) {
  return "{\n  \"port\": " + std::to_string(port) + ",\n  \"token\": \"" + token + "\"\n}";
}

// What start-up left in AppState, copied out under the locks so that tests can compare plain
// values. An empty failure means that it succeeded.
struct Stored {
  std::optional<std::string> failure;
  bool running = false;
  std::uint16_t running_port = 0;
  config::StoredBridge credentials;
  std::optional<std::string> notice;
};

class BridgeStartupTask : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    rt.start();
  }
  void TearDown() override {
    // The running bridge goes before the runtime.
    runtime_test::run_task(rt.executor(), [](AppState& s) -> runtime::Task<void> {
      (*co_await s.running_bridge.lock()).reset();
    }(state));
    // Workers are stopped and joined before the base class takes its turn, so no task is still
    // using the folder.
    rt.stop();
    rt.join();
    TempHome::TearDown();
  }

  // Runs the whole start-up task on the runtime and then reads each slot in the same coroutine, so
  // the values are those left when the task has ended.
  Stored start() {
    BridgeStartupOptions options;
    options.card_wait = std::chrono::milliseconds(200);
    // Counts the request instead of repairing anything, which lets tests check that it comes once
    // on success and not at all on failure.
    options.start_hook_repair = [this] { ++repairs_started; };
    AppHandle app{loop, state, nullptr, &rt};
    return runtime_test::run_task(rt.executor(), [](AppHandle app, BridgeStartupOptions options) -> runtime::Task<Stored> {
      Stored got;
      auto startup = bridge_startup(app, std::move(options));
      got.failure = co_await std::move(startup);
      {
        // The braces release this slot before the next ones are locked.
        auto running = co_await app.state.running_bridge.lock();
        got.running = running->has_value();
        // The port is read only when a bridge is stored; otherwise running_port keeps its 0.
        if (got.running) got.running_port = (*running)->bridge->port;
      }
      got.credentials = *co_await app.state.credentials.lock();
      got.notice = *co_await app.state.bridge_notice.lock();
      co_return got;
    }(app, std::move(options)));
  }
  void put_bridge(const std::string& bytes) {
    fs::create_directories(config);
    write_bytes(config / "bridge.json", bytes);
  }
  // An HTTP hook entry that names the old port and cannot be rewritten.
  void put_unrepairable_claude_entry(std::uint16_t port) {
    // The JSON stops after a comma, so it cannot be parsed and rewritten, yet its text still names
    // the old port.
    fs::create_directories(home / ".claude");
    write_bytes(home / ".claude" / "settings.json",
                R"({"hooks": {"url": "http://127.0.0.1:)" + std::to_string(port) + "/hook/claude\", ");
  }

  runtime::Runtime rt{{.workers = 2, .blocking_threads = 2}};
  shell::FakeMainLoop loop;
  AppState state;
  int repairs_started = 0;
};

TEST_F(BridgeStartupTask, FirstRunStoresTheBoundPortAndNoNotice) {
  const auto got = start();
  // The streamed value is evaluated only if the check fails, and then failure does hold a text.
  EXPECT_FALSE(got.failure) << *got.failure;
  ASSERT_TRUE(got.running);
  EXPECT_NE(got.running_port, 0);
  const auto file = config::parse_stored_bridge(read_bytes(config / "bridge.json"));
  ASSERT_TRUE(file);
  // The state and the file must agree on both values: the port that was really bound and the token
  // that was made for the file.
  EXPECT_EQ(got.credentials, (config::StoredBridge{got.running_port, file->token}));
  EXPECT_EQ(file->port, got.running_port);
  EXPECT_FALSE(got.notice);
  EXPECT_EQ(repairs_started, 1);
}

TEST_F(BridgeStartupTask, TakenPortWithEntriesThatCannotFollow) {
  // Keeps the port occupied for the whole test, so start-up has to bind another one. The token
  // must survive that change.
  HeldPort taken;
  put_bridge(record(taken.port()));
  put_unrepairable_claude_entry(taken.port());
  const auto got = start();
  EXPECT_FALSE(got.failure);
  ASSERT_TRUE(got.running);
  EXPECT_NE(got.running_port, taken.port());
  EXPECT_EQ(got.credentials, (config::StoredBridge{got.running_port, token}));
  EXPECT_EQ(read_bytes(config / "bridge.json"), record(got.running_port));
  EXPECT_EQ(got.notice, i18n::tr("err.newPort"));
}

// Both causes are present at once: a link that cannot be restricted and an agent entry that cannot
// follow the new port. Only one text is stored.
TEST_F(BridgeStartupTask, PortNoticeWinsOverTheLockNotice) {
  // A link cannot be restricted; the rewrite with the new port replaces it.
  HeldPort taken;
  fs::create_directories(config);
  write_bytes(home / "linked.json", record(taken.port()));
  fs::create_symlink(home / "linked.json", config / "bridge.json");
  put_unrepairable_claude_entry(taken.port());
  const auto got = start();
  ASSERT_TRUE(got.running);
  EXPECT_EQ(got.notice, i18n::tr("err.newPort"));
}

TEST_F(BridgeStartupTask, LockNoticeWhenOnlyTheRestrictionFailed) {
  std::uint16_t port = 0;
  {
    // Borrows a port number and gives it back at the closing brace, so start-up can bind the
    // stored port and has no reason to rewrite the file.
    HeldPort probe;
    port = probe.port();
  }
  fs::create_directories(config);
  write_bytes(home / "linked.json", record(port));
  fs::create_symlink(home / "linked.json", config / "bridge.json");
  const auto got = start();
  ASSERT_TRUE(got.running);
  EXPECT_EQ(got.running_port, port);
  EXPECT_EQ(got.notice, i18n::tr("err.lockSettings"));
  EXPECT_TRUE(fs::is_symlink(config / "bridge.json")) << "a free stored port leaves the file as it was";
}

// The configuration folder would lie below a plain file, so it cannot be created. The state must
// keep its initial values, and the hook repair must not start.
TEST_F(BridgeStartupTask, FailureStoresNothingAndStartsNothing) {
  write_bytes(home / "plain-file", "x");
  ::setenv("TAM_BOA_CONFIG_DIR", (home / "plain-file" / "config").c_str(), 1);
  const auto got = start();
  EXPECT_EQ(got.failure, i18n::tr("err.start"));
  EXPECT_FALSE(got.running);
  EXPECT_EQ(got.credentials, config::StoredBridge{});
  EXPECT_FALSE(got.notice);
  EXPECT_EQ(repairs_started, 0);
}

}  // namespace
}  // namespace tamboa::app
