// The cloud relay in the program's own run: switched on from a page, the
// relay worker connects to the test's websocket peer (behind a throwaway
// authority) with the token kept in a private Secret Service, the peer's
// facts of a cloud session become a live session on the Dorvel page, and
// switching off ends the worker.
#include "probe_fixture.hpp"

#include "tests/support/private_keyring.hpp"
#include "tests/support/running_child.hpp"
#include "tests/support/test_pki.hpp"

#include <nlohmann/json.hpp>

#include <chrono>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::eventually;
using testing::read_bytes;

const std::string TOKEN = "5f0e3a9c1b2d4e6f8a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f";

// The relay service's websocket side (relay/tests/relay_peer.py).
class RelayPeer {
 public:
  RelayPeer(const fs::path& pki, const json& script)
      : child_({TAMBOA_PYTHON, std::string(TAMBOA_SOURCE_DIR) + "/apps/desktop/native/relay/tests/relay_peer.py",
                pki.string(), script.dump()}) {
    if (const auto first = next_with("port", 30s)) port = (*first)["port"].get<std::uint16_t>();
  }
  std::optional<json> next_with(const std::string& key, std::chrono::milliseconds limit = 30s) {
    while (const auto line = child_.read_line(limit)) {
      auto report = json::parse(*line, nullptr, false);
      if (report.is_object() && report.contains(key)) return report;
    }
    return std::nullopt;
  }
  std::uint16_t port = 0;

 private:
  testing::RunningChild child_;
};

class RelayRun : public testing::ProbeFixture {
 protected:
  static void SetUpTestSuite() {
    pki = std::make_unique<testing::TestPki>(testing::make_test_pki());
    keyring = std::make_unique<testing::PrivateKeyring>("dev.tamboa.desktop",
                                                        std::vector<std::pair<std::string, std::string>>{{"relay-token", TOKEN}});
  }
  static void TearDownTestSuite() {
    keyring.reset();
    std::error_code ec;
    fs::remove_all(pki->folder, ec);
    pki.reset();
  }

  // Threads of the program named tam-boa-relay.
  int relay_threads() const {
    int n = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(probe.pid()) / "task", ec)) {
      n += read_bytes(task.path() / "comm") == "tam-boa-relay\n" ? 1 : 0;
    }
    return n;
  }

  static inline std::unique_ptr<testing::TestPki> pki;
  static inline std::unique_ptr<testing::PrivateKeyring> keyring;
};

TEST_F(RelayRun, ACloudSessionFromTheRelayShowsOnTheDorvelPage) {
  ASSERT_TRUE(display.ok());
  ASSERT_FALSE(keyring->address().empty()) << "the private Secret Service did not start";
  json ui = json::object();
  ui["setupFinished"] = true;
  std::ofstream(config / "ui.json", std::ios::trunc) << ui.dump();

  const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string first = R"({"agent":"claude","event":"SessionStart","state":"","tool":"","at":)" +
                            std::to_string(at) + R"(,"sid":"web7","project":"shopfront","seq":1})";
  const std::string second = R"({"agent":"claude","event":"UserPromptSubmit","state":"","tool":"","at":)" +
                             std::to_string(at + 1) + R"(,"sid":"web7","project":"shopfront","seq":2})";
  RelayPeer peer(pki->folder, {{"steps", {{{"sleep", 0.5}}, {{"text", first}}, {{"text", second}}}}});
  ASSERT_NE(peer.port, 0);

  // No accessibility bus started on the keyring's bus: it would outlive the run.
  ASSERT_TRUE(start({{"NO_AT_BRIDGE", "1"},
                     {"AT_SPI_BUS_ADDRESS", "unix:path=" + (home / "no-accessibility-bus").string()},
                     {"TAMBOA_PROBE_RELAY_CA", pki->ca().string()},
                     {"TAMBOA_PROBE_RELAY_PORT", std::to_string(peer.port)},
                     {"DBUS_SESSION_BUS_ADDRESS", keyring->address()}}))
      << output();
  ASSERT_TRUE(eventually([&] { return page_finished("dorvel", "tamboa://app/"); }, 30s)) << diag_log();
  ASSERT_TRUE(eventually([&] { return dorvel_log().find("relay off") != std::string::npos; }, 30s)) << dorvel_log();
  send("load settings");
  ASSERT_TRUE(eventually([&] { return page_finished("settings", "tamboa://app/settings"); }, 30s)) << diag_log();
  send("listen dorvel sessions");
  ASSERT_TRUE(eventually([&] { return line_after("listening dorvel sessions").has_value(); }, 10s)) << output();

  EXPECT_EQ(call("on", "settings", R"({"id":950,"cmd":"relay_set_enabled","args":{"enabled":true}})"),
            R"({"ok":true,"value":null})");
  const auto request = peer.next_with("request");
  ASSERT_TRUE(request) << dorvel_log();
  const auto& lines = (*request)["request"];
  EXPECT_EQ(lines[0], "GET /v1/relay/socket HTTP/1.1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Authorization: Bearer " + TOKEN), lines.end()) << request->dump();
  // The token came from the Secret Service: no file copy was made.
  EXPECT_FALSE(fs::exists(config / "relay-token"));

  // The cloud session reaches the page in the session list the bridge sends.
  std::string heard;
  int look = 0;
  EXPECT_TRUE(eventually([&] {
    const std::string tag = "h" + std::to_string(++look);
    send("heard " + tag + " dorvel sessions");
    std::optional<std::string> reply;
    eventually([&] { return (reply = line_after("heard " + tag + " ")).has_value(); }, 5s);
    heard = reply.value_or("");
    return heard.find(R"("id":"cloud-web7")") != std::string::npos &&
           heard.find(R"("state":"thinking")") != std::string::npos;
  }, 30s, 300ms)) << heard << "\n" << dorvel_log();
  const auto lists = json::parse(heard, nullptr, false);
  ASSERT_TRUE(lists.is_array() && !lists.empty()) << heard;
  json row;
  for (const auto& r : lists.back()) {
    if (r.value("id", "") == "cloud-web7") row = r;
  }
  ASSERT_TRUE(row.is_object()) << lists.back().dump();
  EXPECT_EQ(row["agent"], "claude") << row.dump();
  EXPECT_EQ(row["project"], "shopfront") << row.dump();
  // The prompt came after the start: the session is busy.
  EXPECT_EQ(row["state"], "thinking") << row.dump();
  // As a person sees it: the Dorvel window up, its pill on the cloud session.
  const auto ids = window_ids();
  ASSERT_TRUE(ids.contains("dorvel")) << output();
  EXPECT_TRUE(eventually([&] { return map_state(ids.at("dorvel")) == "IsViewable"; }, 15s));
  std::optional<std::string> pill;
  EXPECT_TRUE(eventually([&] {
    pill = page_text("dorvel", ".compact .pill");
    return pill && pill->find("Claude Thinking") != std::string::npos;
  }, 15s, 300ms)) << pill.value_or("(no pill)");
  keep_screenshot("relay_cloud_session.png");

  EXPECT_EQ(call("status", "settings", R"({"id":951,"cmd":"relay_status","args":{}})"),
            R"({"ok":true,"value":{"enabled":true,"connected":true,"lastEventAt":)" + std::to_string(at + 1) +
                R"(,"host":"account.test"}})");
  EXPECT_EQ(relay_threads(), 1);

  // Off: the live socket is closed under the worker, which ends at once.
  EXPECT_EQ(call("off", "settings", R"({"id":952,"cmd":"relay_set_enabled","args":{"enabled":false}})"),
            R"({"ok":true,"value":null})");
  EXPECT_TRUE(eventually([&] { return relay_threads() == 0; }, 2s)) << "the relay worker still runs";
  EXPECT_TRUE(peer.next_with("closed", 5s));
  EXPECT_EQ(call("status2", "settings", R"({"id":953,"cmd":"relay_status","args":{}})"),
            R"({"ok":true,"value":{"enabled":false,"connected":false,"lastEventAt":)" + std::to_string(at + 1) +
                R"(,"host":"account.test"}})");
  EXPECT_EQ(read_bytes(config / "relay.json"), "{\n  \"enabled\": false\n}\n");
}

}  // namespace
}  // namespace tamboa
