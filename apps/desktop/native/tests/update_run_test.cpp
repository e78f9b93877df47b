// An update in the program's own run under a display of its own: the
// background check finds a release on the TLS test server, signed by the
// minisign tool, stages it and the Dorvel page keeps its announcement; the
// page's "Restart now" calls quit the program, the relaunched copy hands
// over to the finishing run, which installs the release into a temporary
// data folder and starts it.
#include "desktop/native/updater/tests/release_fixture.hpp"
#include "probe_fixture.hpp"

#include <nlohmann/json.hpp>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::read_bytes;
using testing::write_bytes;

class UpdateRun : public testing::ProbeFixture {
 protected:
  static void SetUpTestSuite() {
    tls_ = std::make_unique<testing::TlsSuiteServer>();
    signer_ = std::make_unique<updater::testing::Signer>();
    fs::create_directories(tls_->pki.folder / "served");
  }
  static void TearDownTestSuite() {
    signer_.reset();
    tls_.reset();
  }

  std::map<std::string, std::string> update_env() const {
    return {{"TAMBOA_PROBE_UPDATE_KEY", signer_->key_line()},
            {"TAMBOA_PROBE_UPDATE_CA", tls_->pki.ca().string()},
            {"TAMBOA_PROBE_UPDATE_PORT", std::to_string(tls_->server->port("tls13"))},
            {"XDG_DATA_HOME", (home / "data").string()}};
  }

  static inline std::unique_ptr<testing::TlsSuiteServer> tls_;
  static inline std::unique_ptr<updater::testing::Signer> signer_;
};

TEST_F(UpdateRun, AStagedReleaseIsInstalledOnRestartAndStarted) {
  const auto package = updater::testing::release_package("0.2.0");
  write_bytes(tls_->pki.folder / "served" / "pkg.tar.gz", package);
  write_bytes(tls_->pki.folder / "served" / "latest.json",
              updater::testing::manifest_for("0.2.0", "https://account.test/updates/pkg.tar.gz",
                                             account::util::sha256_hex(package), signer_->sign(package)));
  ASSERT_TRUE(start(update_env())) << output();
  // Once the Dorvel page listens, as it does long before the first check.
  ASSERT_TRUE(eventually([&] { return page_finished("dorvel", "tamboa://app/"); }, 30s));
  EXPECT_EQ(call("ready", "dorvel", R"({"id":900,"cmd":"preview_mode","args":{}})").substr(0, 10), R"({"ok":true)");
  std::this_thread::sleep_for(2s);
  send("update-start");
  ASSERT_TRUE(eventually([&] { return fs::exists(config / "updates" / "sha256.json"); }, 60s)) << dorvel_log();
  EXPECT_NE(dorvel_log().find("update step=download"), std::string::npos);
  EXPECT_NE(dorvel_log().find("update step=verify"), std::string::npos);

  // The Dorvel page kept the announcement.
  std::optional<std::string> stored;
  int look = 0;
  ASSERT_TRUE(eventually([&] {
    const std::string tag = "s" + std::to_string(++look);
    send("storage " + tag + " dorvel tamboa.update");
    eventually([&] { return (stored = line_after("storage " + tag + " ")).has_value(); }, 5s);
    return stored && stored->find("\"0.2.0\"") != std::string::npos;
  }, 30s, 500ms)) << stored.value_or("(none)");
  const auto entry = nlohmann::json::parse(*stored);
  EXPECT_EQ(entry["version"], "0.2.0");
  EXPECT_EQ(entry["notes"], nlohmann::json::parse(R"(["First line","Second line"])"));
  keep_screenshot("update_ready.png");

  EXPECT_EQ(call("c1", "dorvel", R"({"id":901,"cmd":"update_install_now","args":{}})"), R"({"ok":true,"value":null})");
  EXPECT_EQ(read_bytes(config / "updates" / "install-on-restart"), "1");
  // As for the rollback below: the quit 300 ms after the answer may beat it
  // back through the page.
  const std::string relaunched = call("c2", "dorvel", R"({"id":902,"cmd":"app_relaunch","args":{}})");
  if (relaunched != "(no result)") {
    EXPECT_EQ(relaunched, R"({"ok":true,"value":null})");
  }
  const auto ended = probe.wait(10s);
  ASSERT_TRUE(ended) << "the program did not quit for the update";
  EXPECT_EQ(ended->exit_code, 0);

  // The relaunched copy hands over; the finishing run installs and starts
  // the release, which writes its version.
  const auto started = config / "updates" / "started-version";
  ASSERT_TRUE(eventually([&] { return fs::exists(started) && read_bytes(started) == "0.2.0"; }, 60s))
      << dorvel_log() << read_bytes(config / "updates" / "app.log");
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(home / "data" / "TamBoa" / "current", ec), "releases/0.2.0");
  EXPECT_NE(dorvel_log().find("exit reason=update"), std::string::npos);
  EXPECT_NE(dorvel_log().find("update step=finish-update"), std::string::npos);
  EXPECT_NE(dorvel_log().find("update step=relaunch"), std::string::npos);
  EXPECT_FALSE(fs::exists(config / "updates" / "install-on-restart"));
}

TEST_F(UpdateRun, ARollbackPutsTheKeptReleaseBackAndStartsIt) {
  // The release kept at the last update, as the start-up step keeps it.
  const auto kept = updater::testing::release_package("0.1.60");
  fs::create_directories(config / "updates" / "previous");
  write_bytes(config / "updates" / "previous" / "installer.tar.gz", kept);
  write_bytes(config / "updates" / "previous" / "meta.json",
              nlohmann::json{{"sha256", account::util::sha256_hex(kept)},
                             {"signature", signer_->sign(kept)},
                             {"version", "0.1.60"}}
                  .dump());
  ASSERT_TRUE(start(update_env())) << output();
  send("load settings");
  ASSERT_TRUE(eventually([&] { return page_finished("settings", "tamboa://app/settings"); }, 30s));
  EXPECT_EQ(call("p", "settings", R"({"id":910,"cmd":"update_previous_info","args":{}})"),
            R"({"ok":true,"value":{"version":"0.1.60"}})");
  // The program quits 300 ms after it answers; on a loaded machine that can
  // come before the answer has travelled back through the page. A refusal
  // keeps the program running, which the wait below catches.
  const std::string answer = call("r", "settings", R"({"id":911,"cmd":"update_rollback","args":{}})");
  if (answer != "(no result)") {
    EXPECT_EQ(answer, R"({"ok":true,"value":null})");
  }
  const auto ended = probe.wait(10s);
  ASSERT_TRUE(ended) << "the program did not quit for the rollback";
  EXPECT_EQ(ended->exit_code, 0);
  const auto started = config / "updates" / "started-version";
  ASSERT_TRUE(eventually([&] { return fs::exists(started) && read_bytes(started) == "0.1.60"; }, 60s))
      << dorvel_log();
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(home / "data" / "TamBoa" / "current", ec), "releases/0.1.60");
  EXPECT_NE(dorvel_log().find("update step=finish-rollback"), std::string::npos);
  EXPECT_NE(dorvel_log().find("exit reason=rollback"), std::string::npos);
  EXPECT_FALSE(read_bytes(config / "updates" / "skip-version").empty());
}

}  // namespace
}  // namespace tamboa
