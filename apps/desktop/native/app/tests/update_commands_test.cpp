// The update commands through the router on the recording shell, with the
// background check against the TLS test server: a signed release is staged
// and announced to every window, the tray offers it, the install is
// marked, and the relaunch quits for the update.
#include "desktop/native/app/app_build.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"
#include "desktop/native/app/tray.hpp"
#include "desktop/native/app/updater_wiring.hpp"
#include "desktop/native/updater/tests/release_fixture.hpp"
#include "desktop/native/updater/relaunch.hpp"
#include "desktop/native/updater/update_commands.hpp"
#include "desktop/native/updater/updater_record.hpp"
#include "platform/shell/fake/fake_tray_shell.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tamboa::app::app_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

// The TLS server and the signer are made once for the suite, while SetUp makes the updater record
// anew for each test and points it at them. A test publishes a release, sends page commands with
// call, and reads the outcome from the recorded events, the tray shell, the quit reasons and the
// marker files.
class UpdateCommands : public AppFixture {
 protected:
  static void SetUpTestSuite() {
    tls_ = std::make_unique<tamboa::testing::TlsSuiteServer>();
    signer_ = std::make_unique<updater::testing::Signer>();
    fs::create_directories(tls_->pki.folder / "served");
  }
  static void TearDownTestSuite() {
    signer_.reset();
    tls_.reset();
  }
  void SetUp() override {
    AppFixture::SetUp();
    app->tray = &tray_shell;
    // The start arguments already hold a --wait-for pair, as those of a relaunched process do.
    make_updater(*app, {"tam-boa-desktop", "--wait-for", "4242", "--selftest"});
    auto& s = app->updater->settings;
    // Packages signed by publish verify only against this suite's key, so the record must be given
    // it before a check runs.
    s.key_text = signer_->key_line();
    s.hosts = {"account.test", ""};
    // This must stay below the version a test publishes: 0.2.0 is newer than 0.1.78, so it is
    // offered.
    s.running_version = "0.1.78";
    s.exchange.trust_file = tls_->pki.ca().string();
    const auto port = tls_->server->port("tls13");
    // Whatever host and port are asked for, the connection goes to the local server. That is how
    // account.test in the manifest's package address is reached without a name lookup.
    s.exchange.resolve = [port](const std::string&, std::uint16_t) {
      return std::optional<account::http::ResolvedAddress>({"127.0.0.1", port});
    };
    s.install_root = home / "data";
    // A program that ends at once with success, so a relaunch starts no second copy of the
    // application.
    app->updater->program = "/bin/true";
    // Keeps the reason instead of ending the loop, so the test can go on and compare it.
    app->updater->quit_soon = [this](std::string_view reason) { quits.emplace_back(reason); };
    // The first check comes almost at once, and the hour's wait keeps a second one from adding
    // events while the test counts them.
    app->updater->timings.first_delay = std::chrono::milliseconds(10);
    app->updater->timings.wait = std::chrono::hours(1);
    install_shell_handlers(*app);
    fs::create_directories(config);
  }
  void TearDown() override {
    AppFixture::TearDown();
    // A background thread keeps using its record until the process ends.
    if (!background_started) delete app->updater;
  }

  // Takes the reply count before posting, then pumps until it grows and returns the newest reply.
  // Each request carries id 1 and replies are not matched by id, so calls must follow one another.
  std::pair<bool, std::string> call(std::string_view cmd) {
    const std::size_t before = windows.replies().size();
    EXPECT_TRUE(page_posts("settings", json{{"id", 1}, {"cmd", cmd}, {"args", json::object()}}.dump()));
    if (!pump_until([&] { return windows.replies().size() > before; })) return {false, "(no reply)"};
    const auto reply = windows.replies().back();
    return {reply.ok, reply.value_json};
  }
  // Gives one entry for each delivery, as the label, a space and the payload. An event sent to
  // three windows gives three entries.
  std::vector<std::string> events(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : windows.events()) {
      if (e.event == name) out.push_back(e.label + " " + e.payload_json);
    }
    return out;
  }
  // The digest and the signature are both taken over the very bytes that are served. Changing the
  // package without writing the manifest again would make the two disagree.
  static void publish(const std::string& version) {
    const auto package = updater::testing::release_package(version);
    write_bytes(tls_->pki.folder / "served" / "pkg.tar.gz", package);
    write_bytes(tls_->pki.folder / "served" / "latest.json",
                updater::testing::manifest_for(version, "https://account.test/updates/pkg.tar.gz",
                                               account::util::sha256_hex(package), signer_->sign(package)));
  }

  shell::FakeTrayShell tray_shell;
  std::vector<std::string> quits;
  bool background_started = false;
  static inline std::unique_ptr<tamboa::testing::TlsSuiteServer> tls_;
  static inline std::unique_ptr<updater::testing::Signer> signer_;
};

TEST_F(UpdateCommands, AStagedReleaseIsAnnouncedOfferedMarkedAndRestartedFor) {
  publish("0.2.0");
  EXPECT_EQ(call("update_status"), (std::pair<bool, std::string>{true, R"({"check":"on","enabled":true})"}));
  // Nothing has been staged yet, so there is nothing to install and the command answers with an
  // error.
  EXPECT_EQ(call("update_install_now"), (std::pair<bool, std::string>{false, R"("Couldn't check just now.")"}));

  // The icon has to exist before the check starts, because tray::rebuild returns early without one
  // and the update row would never appear.
  tray_shell.create(std::string(tray::icon_id), {}, "", tray::build(*app), {});
  // Set before the thread starts, so TearDown keeps the record even when an assertion ends the
  // test early.
  background_started = true;
  updater::start_background_check(*app->updater, [] { return false; });
  ASSERT_TRUE(pump_until([&] { return !events("update_ready").empty(); }, std::chrono::seconds(30)));
  const auto ready = events("update_ready");
  EXPECT_EQ(ready.size(), windows.labels().size());
  EXPECT_NE(std::find(ready.begin(), ready.end(),
                      R"(dorvel {"version":"0.2.0","notes":["First line","Second line"]})"),
            ready.end());
  const auto progress = events("update_progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), R"(settings {"phase":"ready"})");
  for (const auto& p : progress) EXPECT_TRUE(p.starts_with("dorvel ") || p.starts_with("settings ")) << p;
  // The menu is replaced by a task on the main loop, so it can still be the old one when the event
  // has arrived.
  ASSERT_TRUE(pump_until([&] {
    const auto& items = tray_shell.icons["tam-boa"].menu.items;
    return std::any_of(items.begin(), items.end(), [](const auto& i) { return i.id == "update"; });
  }));

  // The interactive check stages it again and says so.
  const std::size_t ready_before = events("update_ready").size();
  EXPECT_EQ(call("update_check"),
            (std::pair<bool, std::string>{true, R"({"version":"0.2.0","upToDate":false,"message":"Version 0.2.0 is ready."})"}));
  // With n windows the count goes from n to 2n: a release that is staged again is announced again
  // to each.
  EXPECT_EQ(events("update_ready").size(), ready_before + windows.labels().size());

  EXPECT_EQ(call("update_install_now"), (std::pair<bool, std::string>{true, "null"}));
  EXPECT_EQ(read_bytes(config / "updates" / "install-on-restart"), "1");
  // Putting the install off twice succeeds both times, and afterwards no marker is left.
  EXPECT_EQ(call("update_later"), (std::pair<bool, std::string>{true, "null"}));
  EXPECT_EQ(call("update_later"), (std::pair<bool, std::string>{true, "null"}));
  EXPECT_FALSE(fs::exists(config / "updates" / "install-on-restart"));

  EXPECT_EQ(call("app_relaunch"), (std::pair<bool, std::string>{true, "null"}));
  EXPECT_EQ(quits, (std::vector<std::string>{"update"}));
}

TEST_F(UpdateCommands, NoPreviousReleaseMeansNoRollback) {
  EXPECT_EQ(call("update_previous_info"), (std::pair<bool, std::string>{true, "null"}));
  // The refusal has to come before any side effect: no version is marked to be skipped and no quit
  // is asked for.
  EXPECT_EQ(call("update_rollback"), (std::pair<bool, std::string>{false, R"("Couldn't check just now.")"}));
  EXPECT_FALSE(fs::exists(config / "updates" / "skip-version"));
  EXPECT_TRUE(quits.empty());
  fs::create_directories(config / "updates");
  write_bytes(config / "updates" / "announce-queued", "1");
  // Taking the announcement uses it up, so the second call finds nothing and answers false.
  EXPECT_EQ(call("update_take_announce"), (std::pair<bool, std::string>{true, "true"}));
  EXPECT_EQ(call("update_take_announce"), (std::pair<bool, std::string>{true, "false"}));
}

// The program name and the old pair, flag and number together, are dropped. The new pair goes
// first and the other arguments follow, so --selftest survives.
TEST(UpdateRelaunch, ArgumentsDropTheOldWaitFor) {
  EXPECT_EQ(updater::relaunch_arguments({"tam-boa-desktop", "--wait-for", "4242", "--selftest"}, 5000),
            (std::vector<std::string>{"--wait-for", "5000", "--selftest"}));
  EXPECT_EQ(updater::relaunch_arguments({"tam-boa-desktop"}, 5000), (std::vector<std::string>{"--wait-for", "5000"}));
}

}  // namespace
}  // namespace tamboa::app::app_test
