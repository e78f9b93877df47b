// The relay worker and the relay commands, against the websocket peer of
// the connection tests (relay_peer.py) behind a throwaway authority.
#include "desktop/native/relay/relay_commands.hpp"
#include "desktop/native/relay/relay_worker.hpp"

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/relay/cloud_plugin.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/running_child.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_pki.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tamboa::relay {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using runtime_test::run_task;
using std::chrono::milliseconds;

const std::string WORKER_TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Threads of this process with that name.
int threads_named(const std::string& name) {
  int count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    // The kernel ends the name with a newline, which is removed before comparing. The test for
    // empty text comes first because back() on an empty string is undefined. Linux keeps 15 bytes
    // of a thread name, so "tam-boa-relay" with 13 fits whole.
    std::string comm = testing::read_bytes(task.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) ++count;
  }
  return count;
}

class Peer {
 public:
  Peer(const fs::path& pki, const json& script)
      : child_({TAMBOA_PYTHON, TAMBOA_RELAY_PEER, pki.string(), script.dump()}) {
    // The first report brings the port. It stays 0 if the peer did not start, so tests check it
    // before they go on.
    if (const auto first = next(); first && first->contains("port")) port = (*first)["port"].get<std::uint16_t>();
  }
  std::optional<json> next(milliseconds limit = milliseconds(30000)) {
    const auto line = child_.read_line(limit);
    if (!line) return std::nullopt;
    auto parsed = json::parse(*line, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
  }
  std::optional<json> next_with(const std::string& key, milliseconds limit = milliseconds(30000)) {
    // Reports without the key are thrown away, so a test has to ask for reports in the order the
    // peer sends them.
    while (auto report = next(limit)) {
      if (report->contains(key)) return report;
    }
    return std::nullopt;
  }
  std::uint16_t port = 0;

 private:
  testing::RunningChild child_;
};

// Holds a record wired to the test's own folder, runtime and certificate authority. Tests drive
// the worker through the commands or start() and watch it through the atomics in record->state,
// since it runs on a thread of its own.
class RelayWorker : public testing::TempHome {
 protected:
  static void SetUpTestSuite() { pki = std::make_unique<testing::TestPki>(testing::make_test_pki()); }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(pki->folder, ec);
    pki.reset();
  }
  void SetUp() override {
    TempHome::SetUp();
    rt.start();
    // Never freed while a worker may hold it; a test waits for its end.
    record = std::make_unique<RelayRecord>();
    record->executor = rt.executor();
    record->blocking = rt.blocking_executor();
    // The folder is copied into the function, so a call from the worker's thread does not reach
    // back into the fixture.
    record->config_dir = [dir = config] { return std::optional<fs::path>(dir); };
    // Tokens then live in the file alone, and no Secret Service is needed for these tests.
    record->use_secret_store = false;
    record->version = "0.1.78";
    record->built_in_host = "built-in.example.com";
    record->backoff_step = milliseconds(50);
    record->session.trust_file = pki->ca().string();
  }
  void TearDown() override {
    // The order matters. The flags are set first so that the worker does not reconnect when
    // close_socket wakes it, and its end is awaited before the runtime stops and the record is
    // freed, because it uses both.
    record->state.enabled.store(false);
    record->state.stop.store(true);
    close_socket(record->state);
    EXPECT_TRUE(testing::eventually([&] { return !record->state.running.load(); }));
    rt.stop();
    rt.join();
    TempHome::TearDown();
  }
  void serve_on(std::uint16_t port) {
    // The host is the name in the test certificate, so TLS accepts it, while the resolver below
    // sends every lookup to this machine.
    base = "https://" + std::string(testing::SERVICE_NAME) + ":" + std::to_string(port);
    record->base_url = [this] { return std::optional<std::string>(base); };
    record->session.resolve = [port](const std::string&, std::uint16_t) {
      return std::vector{boost::asio::ip::tcp::endpoint{boost::asio::ip::make_address("127.0.0.1"), port}};
    };
  }
  ipc::Answer call(std::string_view name, json args = json::object()) {
    // Looks the command up in the real table and blocks until its task is done, so a test sees the
    // answer with the command's own work finished. The worker it may have started carries on.
    for (const auto& row : relay_commands()) {
      if (row.name == name) return run_task(rt.executor(), row.task(*record, ipc::Request{std::string(name), args, "settings"}));
    }
    // An unknown name fails the test and still returns an empty answer, so the caller does not
    // crash.
    ADD_FAILURE() << "no command " << name;
    return {};
  }
  std::string take_log() {
    // The log is read but not removed, so it holds everything since the folder was last cleared.
    diag::flush_logs();
    return testing::read_bytes(config / "logs" / "dorvel.log");
  }

  static inline std::unique_ptr<testing::TestPki> pki;
  runtime::Runtime rt;
  std::unique_ptr<RelayRecord> record;
  std::string base;
};

TEST_F(RelayWorker, SwitchedOnItConnectsWithTheTokenAndSwitchedOffItEnds) {
  fs::create_directories(config);
  // The token is placed before the worker starts, which makes the value in the upgrade request
  // known in advance.
  testing::write_bytes(config / "relay-token", WORKER_TOKEN + "\n");
  Peer peer(pki->folder, {{"steps", {{{"text", R"({"agent":"claude","event":"Stop","sid":"abc","at":1700000000000})"}}}}});
  ASSERT_NE(peer.port, 0);
  serve_on(peer.port);

  const auto on = call("relay_set_enabled", {{"enabled", true}});
  ASSERT_TRUE(on.ok) << on.value.dump();
  EXPECT_EQ(testing::read_bytes(config / "relay.json"), "{\n  \"enabled\": true\n}\n");
  const auto request = peer.next_with("request");
  ASSERT_TRUE(request);
  EXPECT_NE(request->dump().find("Bearer " + WORKER_TOKEN), std::string::npos) << request->dump();
  // Waiting for the fact's own time shows that the message went all the way through the session.
  // By then the connection is up, and the peer has no close step, so the next check can be
  // immediate.
  ASSERT_TRUE(testing::eventually([&] { return record->state.last_event_at.load() == 1700000000000u; }));
  EXPECT_TRUE(record->state.connected.load());
  // The answer is compared as text, so the order of its keys is fixed too.
  EXPECT_EQ(call("relay_status").text,
            R"({"enabled":true,"connected":true,"lastEventAt":1700000000000,"host":"account.test"})");
  // The worker wrote the plugin for this origin and token.
  EXPECT_TRUE(fs::exists(cloud_plugin_path(config)));

  // A second start while one runs makes no second worker (one upgrade only).
  start(*record);

  const auto off = call("relay_set_enabled", {{"enabled", false}});
  ASSERT_TRUE(off.ok);
  // The connection is already down when the command answers, but the worker thread may need a
  // little longer, so its end is waited for below.
  EXPECT_FALSE(record->state.connected.load());
  EXPECT_EQ(testing::read_bytes(config / "relay.json"), "{\n  \"enabled\": false\n}\n");
  EXPECT_TRUE(testing::eventually([&] { return !record->state.running.load(); }));
  // Switching off keeps the time of the last event.
  EXPECT_EQ(call("relay_status").text,
            R"({"enabled":false,"connected":false,"lastEventAt":1700000000000,"host":"account.test"})");
  // Waits 1.5 s for something that must not come. It covers both the extra start above and a
  // reconnect after switching off.
  EXPECT_FALSE(peer.next_with("request", milliseconds(1500))) << "a second connection was made";
}

TEST_F(RelayWorker, SwitchedOnAgainAfterOffItConnectsAgain) {
  // With no steps the peer stays silent and keeps the connection open, so any disconnect comes
  // from this side.
  Peer peer(pki->folder, {{"steps", json::array()}});
  ASSERT_NE(peer.port, 0);
  serve_on(peer.port);
  ASSERT_TRUE(call("relay_set_enabled", {{"enabled", true}}).ok);
  ASSERT_TRUE(testing::eventually([&] { return record->state.connected.load(); }));
  // A short-lived helper thread the worker starts (an address lookup) bears
  // its name until it ends.
  EXPECT_TRUE(testing::eventually([] { return threads_named("tam-boa-relay") == 1; }));
  // Off and at once on again: whether the worker saw the stop or not, the
  // relay ends up connected with one worker.
  ASSERT_TRUE(call("relay_set_enabled", {{"enabled", false}}).ok);
  // This may arrive while the old worker is still ending. Either that worker goes on or a new one
  // takes over, but a start skipped because "running" was still set must not leave the relay off.
  ASSERT_TRUE(call("relay_set_enabled", {{"enabled", true}}).ok);
  EXPECT_TRUE(testing::eventually([&] { return record->state.connected.load(); }));
  EXPECT_TRUE(record->state.running.load());
  // An ending worker's thread may still be on its way out.
  EXPECT_TRUE(testing::eventually([] { return threads_named("tam-boa-relay") == 1; }));
}

// Each row stops the worker before it connects: no address, a user part in the address, a scheme
// that is not http or https, and a folder in which no token can be kept.
TEST_F(RelayWorker, AWorkerWithoutOriginOrTokenEndsAndSaysWhy) {
  struct Case {
    std::optional<std::string> base;
    bool config_is_file;
    const char* line;
  };
  const Case cases[] = {
      {std::nullopt, false, "relay origin missing"},
      {"https://me@relay.example.com", false, "relay origin refused"},
      {"ftp://relay.example.com", false, "relay origin refused"},
      {"https://relay.example.com", true, "relay token missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The log lies under this folder, so clearing it keeps a line from the previous row from
    // satisfying this one.
    fs::remove_all(config);
    fs::create_directories(config.parent_path());
    if (c.config_is_file) {
      // The record is given a different path that is a plain file, so the token cannot be stored,
      // while the log can still be written under the usual folder.
      record->config_dir = [file = home / "not-a-folder"] { return std::optional<fs::path>(file); };
      testing::write_bytes(home / "not-a-folder", "x");
    }
    record->base_url = [b = c.base] { return b; };
    // start() is called directly here, without the command that would normally set this flag.
    record->state.enabled.store(true);
    start(*record);
    EXPECT_TRUE(testing::eventually([&] { return !record->state.running.load(); }));
    EXPECT_FALSE(record->state.connected.load());
    EXPECT_NE(take_log().find(c.line), std::string::npos);
    record->config_dir = [dir = config] { return std::optional<fs::path>(dir); };
  }
}

// The first address with a name fit to show wins: the base, then the fallback, then the built-in
// host. Localhost and numeric addresses are passed over, while a user part, port and path are just
// cut off.
TEST_F(RelayWorker, TheStatusHost) {
  struct Case {
    std::optional<std::string> base;
    std::optional<std::string> fallback;
    const char* host;
  };
  const Case cases[] = {
      {"https://me@relay.example.com:8443/api", "https://fallback.example.com", "relay.example.com"},
      {"https://localhost:8443", "https://fallback.example.com", "fallback.example.com"},
      {"https://127.0.0.1", "https://fallback.example.com", "fallback.example.com"},
      {std::nullopt, "https://fallback.example.com", "fallback.example.com"},
      {std::nullopt, std::nullopt, "built-in.example.com"},
  };
  for (const auto& c : cases) {
    record->base_url = [b = c.base] { return b; };
    record->fallback_url = [f = c.fallback] { return f; };
    // No event has arrived yet, so the time is null and not 0.
    EXPECT_EQ(status_json(*record),
              std::string(R"({"enabled":false,"connected":false,"lastEventAt":null,"host":")") + c.host + "\"}");
  }
}

TEST_F(RelayWorker, ASwitchThatCannotBeSavedChangesNothing) {
  fs::create_directories(config.parent_path());
  // A file in the folder's place makes saving relay.json fail.
  testing::write_bytes(config, "a file where the folder should be");
  const auto answer = call("relay_set_enabled", {{"enabled", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Setup could not be saved.");
  // The switch is saved before anything else happens, so a failed save leaves the flag off and no
  // worker running, and memory agrees with the disk.
  EXPECT_FALSE(record->state.enabled.load());
  EXPECT_FALSE(record->state.running.load());
}

TEST_F(RelayWorker, RevealMakesTheTokenAndThePluginOnceAndShowsIt) {
  // Only the address is needed, to build the plugin; no peer is started for this test.
  serve_on(443);
  std::vector<fs::path> shown;
  // Records the path instead of opening a file manager. The captured vector lives until the test's
  // calls are done.
  record->reveal = [&](const fs::path& p) {
    shown.push_back(p);
    return true;
  };
  ASSERT_TRUE(call("cloud_plugin_reveal").ok);
  const auto archive = cloud_plugin_path(config);
  ASSERT_TRUE(fs::exists(archive));
  ASSERT_TRUE(fs::exists(config / "relay-token"));
  const std::string first = testing::read_bytes(archive);
  // An existing archive is shown as it is, even with another token now.
  testing::write_bytes(config / "relay-token", WORKER_TOKEN + "\n");
  // Compared byte for byte with the first archive, since a rebuilt one would carry the new token.
  ASSERT_TRUE(call("cloud_plugin_reveal").ok);
  EXPECT_EQ(testing::read_bytes(archive), first);
  EXPECT_EQ(shown, (std::vector<fs::path>{archive, archive}));

  record->base_url = [] { return std::optional<std::string>(); };
  // Without an address the command refuses even though the archive already exists.
  const auto refused = call("cloud_plugin_reveal");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Tam Boa isn't ready yet.");
}

}  // namespace
}  // namespace tamboa::relay
