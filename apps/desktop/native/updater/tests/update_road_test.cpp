// The whole road of an update against the TLS test server: a release
// signed by the minisign tool is found, downloaded, verified and staged,
// marked, installed by the finishing run into a release folder, started,
// and rolled back; and each attack on that road is refused with the old
// release left running.
#include "desktop/native/updater/finishing.hpp"
#include "desktop/native/updater/install_on_restart.hpp"
#include "desktop/native/updater/previous_release.hpp"
#include "desktop/native/updater/release_installer.hpp"
#include "desktop/native/updater/staged_update.hpp"
#include "desktop/native/updater/update_check.hpp"
#include "desktop/native/updater/update_files.hpp"
#include "release_fixture.hpp"
#include "tests/support/eventually.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace tamboa::updater {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The server and the key pair are made once for the suite, while each test gets its own
// configuration folder and install root. Served files therefore outlast a test, and each test
// publishes its own latest.json before it checks for an update.
class UpdateRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tls_ = std::make_unique<tamboa::testing::TlsSuiteServer>();
    signer_ = std::make_unique<Signer>();
    // publish() writes here and names the same files under /updates/ in the manifest.
    fs::create_directories(tls_->pki.folder / "served");
  }
  static void TearDownTestSuite() {
    signer_.reset();
    tls_.reset();
  }
  void SetUp() override {
    // Port 0 stands for a server that is not running. A fatal failure in SetUp keeps the test body
    // from running without it.
    ASSERT_NE(tls_->server->port("tls13"), 0) << "the TLS test server did not start";
    config_ = tamboa::testing::make_temp_folder("upd-config");
    root_ = tamboa::testing::make_temp_folder("upd-root");
    ::setenv("TAM_BOA_CONFIG_DIR", config_.c_str(), 1);
    // Tests write marker files straight into this folder, and the started release script redirects
    // into it.
    fs::create_directories(config_ / "updates");
  }
  void TearDown() override {
    ::unsetenv("TAM_BOA_CONFIG_DIR");
    fs::remove_all(config_);
    fs::remove_all(root_);
  }

  // running is the version a release must beat to be offered. The rollback test passes the new
  // version here once it has been installed.
  UpdateSettings settings(const std::string& running = "0.1.78") const {
    UpdateSettings s;
    s.key_text = signer_->key_line();
    // elsewhere.test is left out on purpose; the download attack table uses it as a host that is
    // not allowed.
    s.hosts = {"account.test", "mirror.test"};
    s.running_version = running;
    s.exchange.trust_file = tls_->pki.ca().string();
    const auto port = tls_->server->port("tls13");
    // Whatever host and port are asked for, the answer is the local server. URLs can thus keep
    // plain https names, and the name from the URL still reaches the host check and the TLS
    // handshake.
    s.exchange.resolve = [port](const std::string&, std::uint16_t) {
      return std::optional<account::http::ResolvedAddress>({"127.0.0.1", port});
    };
    s.install_root = root_;
    return s;
  }

  // Serving a name again replaces the earlier bytes, which is how a test moves from one manifest
  // to the next.
  static void serve(const std::string& name, const std::string& bytes) {
    write_bytes(tls_->pki.folder / "served" / name, bytes);
  }

  // Publishes the package under `name` with a manifest naming `version`.
  static void publish(const std::string& version, const std::string& name, const std::string& package,
                      const std::string& signed_bytes = {}, const std::string& extra = {}) {
    serve(name, package);
    // The digest is taken over the package in either case. Passing signed_bytes therefore breaks
    // the signature alone, and the digest still matches.
    serve("latest.json", manifest_for(version, "https://account.test/updates/" + name,
                                      account::util::sha256_hex(package),
                                      signer_->sign(signed_bytes.empty() ? package : signed_bytes), extra));
  }

  CycleContext cycle() const {
    CycleContext c;
    c.settings = settings();
    c.config = config_;
    // The clock stands still. A first cycle is due because there is no last-check file; after it,
    // last-check equals now and no further cycle is due until a test removes that file.
    c.now = [] { return std::uint64_t{1'700'000'000}; };
    return c;
  }

  // Runs one background cycle and keeps the phases it sent.
  std::optional<UpdateAnnouncement> background(std::vector<std::string>* phases = nullptr,
                                               CycleContext c = {}) const {
    // A default context has no configuration folder, which is taken to mean the standard cycle().
    if (!c.config) c = cycle();
    // A phase is kept as its name, with the percentage after it if there is one: "verifying", but
    // "downloading 100".
    return periodic_check(c, false, [&](std::string_view phase, std::optional<unsigned> percent) {
      if (phases) phases->push_back(std::string(phase) + (percent ? " " + std::to_string(*percent) : ""));
    });
  }

  // A process that ends at once: what the finishing run waits for.
  static pid_t short_process() {
    pid_t pid = 0;
    char sh[] = "/bin/true";
    char* argv[] = {sh, nullptr};
    // The child is not reaped here. Its process id stays reserved until finish() calls waitpid, so
    // the id cannot pass to an unrelated process while the finishing run looks at it.
    posix_spawn(&pid, sh, nullptr, nullptr, argv, environ);
    return pid;
  }
  // Gives back the exit code of the finishing run. Refused and failed updates also end with 0 in
  // these tests, so the code alone does not show that something was installed; look at current()
  // and app_log() too.
  int finish(const UpdateSettings& s, bool rollback = false) const {
    const pid_t pid = short_process();
    const int code = rollback ? finish_rollback(s, config_, static_cast<std::uint32_t>(pid))
                              : finish_update(s, config_, static_cast<std::uint32_t>(pid));
    ::waitpid(pid, nullptr, 0);
    return code;
  }

  // The link's own relative text, such as releases/0.2.0, or an empty string if there is no link,
  // since the error goes into ec.
  std::string current() const {
    std::error_code ec;
    return fs::read_symlink(root_ / "current", ec).string();
  }
  // The release is started as a process of its own, so its file may appear after finish() has
  // returned; hence the polling. A test that starts a second release must remove the file first,
  // or this reads the earlier version.
  std::string started() const {
    const auto path = config_ / "updates" / "started-version";
    tamboa::testing::eventually([&] { return fs::exists(path); }, std::chrono::seconds(5));
    return read_bytes(path);
  }
  std::string app_log() const { return read_bytes(config_ / "updates" / "app.log"); }

  static inline std::unique_ptr<tamboa::testing::TlsSuiteServer> tls_;
  static inline std::unique_ptr<Signer> signer_;
  fs::path config_, root_;
};

// Follows one cycle from the manifest to the staged file, then checks the files it leaves behind:
// last-check stops the next cycle for a while, notified-version stops the same release from being
// fetched again.
TEST_F(UpdateRoad, TheBackgroundCheckStagesAVerifiedRelease) {
  publish("0.2.0", "tam-boa-0.2.0.tar.gz", release_package("0.2.0"));
  std::vector<std::string> phases;
  const auto announced = background(&phases);
  ASSERT_TRUE(announced);
  EXPECT_EQ(*announced, (UpdateAnnouncement{"0.2.0", {"First line", "Second line"}}));
  EXPECT_EQ(phases.front(), "checking");
  EXPECT_EQ(phases.back(), "ready");
  // Searched for rather than expected at a position, because the lower percentages reported before
  // it depend on how the bytes arrive.
  EXPECT_NE(std::find(phases.begin(), phases.end(), "downloading 100"), phases.end());
  EXPECT_EQ(read_bytes(config_ / "updates" / "last-check"), "1700000000");
  EXPECT_EQ(read_bytes(config_ / "updates" / "notified-version"), "0.2.0");
  const auto staged = find_staged_update(config_);
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->filename(), "tam-boa-0.2.0.tar.gz");
  // Announced once: the next due cycle does not download it again.
  fs::remove(config_ / "updates" / "last-check");
  // With the clock standing still, last-check alone would have stopped this cycle. It was removed
  // so that notified-version is what is tested.
  EXPECT_FALSE(background());
}

// Runs check_now through its messages: ready, available, could not be downloaded, up to date. Each
// step replaces latest.json and leaves its result in update-check.json.
TEST_F(UpdateRoad, TheInteractiveCheckSaysReadyOnlyForAStagedRelease) {
  publish("0.2.0", "tam-boa-0.2.0.tar.gz", release_package("0.2.0"));
  auto outcome = check_now(settings(), config_, "en", {});
  EXPECT_EQ(outcome.check, (UpdateCheck{"0.2.0", false, "Version 0.2.0 is ready."}));
  EXPECT_TRUE(outcome.announcement);
  EXPECT_EQ(read_bytes(config_ / "update-check.json"),
            R"({"version":"0.2.0","upToDate":false,"message":"Version 0.2.0 is ready."})");

  // With a rollout of 0 no bucket is below the limit, so check_and_download returns before its
  // stage becomes failed. The message then stays at available, and nothing is fetched.
  publish("0.3.0", "tam-boa-0.3.0.tar.gz", release_package("0.3.0"), {}, R"("rollout":0)");
  outcome = check_now(settings(), config_, "en", {});
  EXPECT_EQ(outcome.check, (UpdateCheck{"0.3.0", false, "Version 0.3.0 is available."}));
  EXPECT_FALSE(outcome.announcement);

  // No rollout member means 100, so this time the download runs. The digest matches but the
  // signature covers other bytes, so the pipeline ends as failed.
  publish("0.3.0", "tam-boa-0.3.0.tar.gz", release_package("0.3.0"), "other bytes");
  outcome = check_now(settings(), config_, "en", {});
  EXPECT_EQ(outcome.check, (UpdateCheck{"0.3.0", false, "Version 0.3.0 could not be downloaded."}));

  // The version equals the running one, so no download is tried and the missing platforms member
  // does not matter.
  serve("latest.json", R"({"version":"0.1.78"})");
  outcome = check_now(settings(), config_, "en", {});
  EXPECT_EQ(outcome.check, (UpdateCheck{"0.1.78", true, "You're up to date."}));
  // No key: no request, the stored result.
  auto off = settings();
  off.key_text = " ";
  EXPECT_EQ(check_now(off, config_, "en", {}).check, (UpdateCheck{"0.1.78", true, "You're up to date."}));
}

// Each row spoils one thing and leaves the rest of the release in order, so that the rule named in
// the row is the one that has to refuse it.
TEST_F(UpdateRoad, DownloadAttacksStageNothing) {
  struct Row {
    const char* what;
    std::function<void()> publish;
    std::chrono::milliseconds deadline{120000};
  };
  const auto pkg = release_package("0.2.0");
  const Row rows[] = {
      {"bytes that differ from the signed ones", [&] { publish("0.2.0", "a.tar.gz", pkg, pkg + "x"); }},
      {"a digest that does not match",
       [&] {
         // The digest loses its first digit, leaving 63 of 64, while the signature is right for
         // the served bytes.
         serve("a.tar.gz", pkg);
         serve("latest.json", manifest_for("0.2.0", "https://account.test/updates/a.tar.gz",
                                           account::util::sha256_hex(pkg).substr(1), signer_->sign(pkg)));
       }},
      {"a 121 MiB download",
       [&] {
         // 121 × 1,048,576 = 126,877,696, the number of bytes named in the URL.
         serve("latest.json", manifest_for("0.2.0", "https://account.test/updates/huge-126877696",
                                           account::util::sha256_hex(pkg), signer_->sign(pkg)));
       }},
      {"a server that trickles past the deadline",
       [&] {
         // This row gets 400 ms instead of the 120 seconds of the other rows, so the test need not
         // wait for the slow reply to end.
         serve("latest.json", manifest_for("0.2.0", "https://account.test/updates/trickle-100",
                                           account::util::sha256_hex(pkg), signer_->sign(pkg)));
       },
       std::chrono::milliseconds(400)},
      {"a package on another host",
       [&] {
         // The test resolver would lead this name to the local server like any other, so a failed
         // lookup is not what stops the row.
         serve("latest.json", manifest_for("0.2.0", "https://elsewhere.test/updates/a.tar.gz",
                                           account::util::sha256_hex(pkg), signer_->sign(pkg)));
       }},
  };
  for (const auto& row : rows) {
    // Clears last-check and notified-version along with any staged file. Without this the second
    // row's cycle would not be due and would pass without trying its download.
    fs::remove_all(config_ / "updates");
    row.publish();
    auto c = cycle();
    c.settings.download_deadline = row.deadline;
    EXPECT_FALSE(background(nullptr, c)) << row.what;
    EXPECT_FALSE(find_staged_update(config_)) << row.what;
    // notified-version is written only after staging succeeds, so a failed download can be tried
    // again in a later cycle.
    EXPECT_FALSE(fs::exists(config_ / "updates" / "notified-version")) << row.what;
  }
}

// Goes from a staged package to the started program: background() stages, stage_install marks,
// finish() installs and starts.
TEST_F(UpdateRoad, TheFinishingRunInstallsAndStartsTheNewRelease) {
  const auto s = settings();
  publish("0.2.0", "tam-boa-0.2.0.tar.gz", release_package("0.2.0"));
  ASSERT_TRUE(background());
  // The third argument says that a card is open. The refusal is a text for the user and leaves the
  // staged package in place, so the next call can mark it; nullopt means that it was marked.
  EXPECT_EQ(stage_install(s, config_, true), "Finish the open card before restarting.");
  EXPECT_EQ(stage_install(s, config_, false), std::nullopt);
  EXPECT_EQ(finish(s), 0);
  EXPECT_EQ(current(), "releases/0.2.0");
  EXPECT_EQ(started(), "0.2.0");
  EXPECT_EQ(read_bytes(root_ / "releases" / "0.2.0" / "tam-boa-hook"), "hook");
  // The package itself is kept beside its unpacked folder.
  EXPECT_TRUE(fs::is_regular_file(root_ / "releases" / "0.2.0.tar.gz"));
  // A successful install uses up both the mark and the staged package, so a later run does not
  // find the same work again.
  EXPECT_FALSE(fs::exists(config_ / "updates" / "install-on-restart"));
  EXPECT_FALSE(find_staged_update(config_));
}

TEST_F(UpdateRoad, FinishingAttacksLeaveTheOldReleaseRunning) {
  const auto s = settings();
  // The last argument is the version the package must be newer than. 0.1.0 lets 0.1.78 in as the
  // release that has to survive the attacks.
  ASSERT_EQ(install_package(root_, release_package("0.1.78"), "0.1.0").outcome, InstallOutcome::success);
  struct Row {
    const char* what;
    std::function<void()> attack;
    const char* logged;
  };
  const Row rows[] = {
      {"a staged file swapped after it was marked",
       [&] { write_bytes(*find_staged_update(config_), release_package("0.6.6")); },
       "install refused: the staged package does not verify\n"},
      {"a correctly signed older package announced as newer",
       [&] {
         // Digest and signature are right for these bytes, and only the manifest claims 0.2.0.
         // Download, staging and marking all accept the package; the VERSION file inside it,
         // 0.1.70, is what stops the install.
         const auto older = release_package("0.1.70");
         publish("0.2.0", "old.tar.gz", older);
         // The loop has already run a cycle for 0.2.0. Both files must go, or the second cycle
         // would not be due, or would count 0.2.0 as already announced.
         fs::remove(config_ / "updates" / "notified-version");
         fs::remove(config_ / "updates" / "last-check");
         ASSERT_TRUE(background());
       },
       "install refused: the package's own version 0.1.70 is not newer than 0.1.78\n"},
  };
  for (const auto& row : rows) {
    fs::remove_all(config_ / "updates");
    publish("0.2.0", "tam-boa-0.2.0.tar.gz", release_package("0.2.0"));
    ASSERT_TRUE(background()) << row.what;
    row.attack();
    // The swapped file is refused when it is to be marked; the correctly signed older package is
    // marked without complaint. The comparison expects success for that second row only.
    ASSERT_EQ(stage_install(s, config_, false) == std::nullopt, std::string(row.what).starts_with("a correctly"))
        << row.what;
    // Written by hand so that the finishing run also has to judge the swapped file, which
    // stage_install has just refused to mark.
    write_bytes(config_ / "updates" / "install-on-restart", "1");
    EXPECT_EQ(finish(s), 0) << row.what;
    EXPECT_EQ(current(), "releases/0.1.78") << row.what;
    // Compares the whole log. It holds one line because the updates folder was cleared at the
    // start of the row.
    EXPECT_EQ(app_log(), row.logged) << row.what;
    EXPECT_FALSE(fs::exists(config_ / "updates" / "install-on-restart")) << row.what;
  }
}

TEST_F(UpdateRoad, AnInstallThatKeepsFailingIsGivenUpAfterThreeTries) {
  auto s = settings();
  s.install_root = config_ / "not-a-folder";
  // A plain file stands at the install root, so no releases folder can be made below it. This is a
  // failure of the machine and not a refused package, and so it is tried again.
  write_bytes(*s.install_root, "a file where the releases would go");
  publish("0.2.0", "tam-boa-0.2.0.tar.gz", release_package("0.2.0"));
  ASSERT_TRUE(background());
  const auto marker = config_ / "updates" / "install-on-restart";
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_EQ(stage_install(s, config_, false), std::nullopt) << attempt;
    EXPECT_EQ(finish(s), 0) << attempt;
    // The mark survives the first and second failure and is gone after the third. The staged
    // package stays throughout, since stage_install succeeds each time.
    EXPECT_EQ(fs::exists(marker), attempt < 3) << attempt;
  }
  // The third try writes two lines, its own failure and the decision to give up.
  EXPECT_EQ(app_log(),
            "install failed: the releases folder could not be made\n"
            "install failed: the releases folder could not be made\n"
            "install failed: the releases folder could not be made\n"
            "install given up after 3 failures\n");
  EXPECT_FALSE(fs::exists(config_ / "updates" / "announce-queued"));
  EXPECT_FALSE(fs::exists(config_ / "updates" / "install-deferred"));
}

// keep_previous_release returns nullopt in all three cases here, and also when it keeps a release
// in the rollback test. What it did can only be seen from the previous folder, so each case first
// puts something there.
TEST_F(UpdateRoad, TheKeptReleaseFollowsTheInstalledReleaseRecord) {
  const auto previous = config_ / "updates" / "previous";
  const auto keep_something = [&] {
    fs::create_directories(previous);
    write_bytes(previous / "meta.json", "{}");
  };
  // No record of the installed release: nothing is kept for a rollback.
  keep_something();
  EXPECT_EQ(keep_previous_release(settings(), config_), std::nullopt);
  EXPECT_FALSE(fs::exists(previous));
  // A record, but no installed package to keep: the old copy stays.
  keep_something();
  write_bytes(config_ / "updates" / "installed-release.json", R"({"sha256":"ab","signature":"cd","version":"0.1.78"})");
  // Without an installed package there is nothing to compare the record with, so the earlier copy
  // is left as it was.
  EXPECT_EQ(keep_previous_release(settings(), config_), std::nullopt);
  EXPECT_EQ(read_bytes(previous / "meta.json"), "{}");
  // A record that does not match the installed package: removed.
  ASSERT_EQ(install_package(root_, release_package("0.1.78"), "0.1.0").outcome, InstallOutcome::success);
  // The recorded digest "ab" cannot match the package that is now installed, so the earlier copy
  // is dropped and no rollback is offered.
  EXPECT_EQ(keep_previous_release(settings(), config_), std::nullopt);
  EXPECT_FALSE(fs::exists(previous));
  EXPECT_EQ(read_previous_release(settings(), config_), std::nullopt);
}

TEST_F(UpdateRoad, ArchivesThatLeaveTheirFolderAreRefused) {
  ASSERT_EQ(install_package(root_, release_package("0.1.78"), "0.1.0").outcome, InstallOutcome::success);
  // 0.2.0 is newer than the installed 0.1.78, so the version rule is met and the refusal has to
  // come from the second entry.
  const Entry version{Entry::file, "VERSION", "0.2.0"};
  struct Row {
    const char* what;
    Entry entry;
  };
  // The link at share/up shows the reckoning: from share, the first .. is the package root and the
  // second is the folder above it, so ../../x points outside.
  const Row rows[] = {
      {"../x", {Entry::file, "../x", "escaped"}},
      {"an absolute name", {Entry::file, "/tmp/tamboa-absolute-x", "escaped"}},
      {"a link to /etc", {Entry::symlink, "etc", "/etc"}},
      {"a link up and out", {Entry::symlink, "share/up", "../../x"}},
      {"a hard link", {Entry::hardlink, "passwd", "/etc/passwd"}},
      {"a fifo", {Entry::fifo, "pipe", ""}},
  };
  for (const auto& row : rows) {
    const auto result = install_package(root_, make_archive({version, row.entry}), "0.1.78");
    EXPECT_EQ(result.outcome, InstallOutcome::failure) << row.what;
    // refused sets a package that must not be installed apart from an install that merely failed.
    EXPECT_TRUE(result.refused) << row.what << ": " << result.detail;
    EXPECT_EQ(current(), "releases/0.1.78") << row.what;
    EXPECT_FALSE(fs::exists(root_ / "releases" / "0.2.0")) << row.what;
  }
  // A refusal is not enough by itself; the entry must not have been written before it was refused.
  EXPECT_FALSE(fs::exists(root_ / "x"));
  EXPECT_FALSE(fs::exists("/tmp/tamboa-absolute-x"));
  InstallLimits small;
  // The big file holds 1001 bytes, one more than the limit, even before VERSION is counted.
  small.unpacked_bytes = 1000;
  const auto big = install_package(root_, make_archive({version, {Entry::file, "big", std::string(1001, 'b')}}),
                                   "0.1.78", false, {}, small);
  EXPECT_TRUE(big.refused) << big.detail;
}

TEST_F(UpdateRoad, RollbackPutsThePreviousReleaseBackAndStartsIt) {
  // 0.1.78 runs, installed from a package that was staged and verified.
  const auto old_pkg = release_package("0.1.78");
  ASSERT_EQ(install_package(root_, old_pkg, "0.1.0").outcome, InstallOutcome::success);
  // Stands in for the record that staging leaves for a package, here for the release that is
  // running. The background cycle below must turn it into installed-release.json. The signature
  // file has several lines, so it goes through the JSON library to have its line feeds escaped.
  write_bytes(config_ / "updates" / "sha256.json",
              R"({"file":"old.tar.gz","sha256":")" + account::util::sha256_hex(old_pkg) + R"(","signature":)" +
                  nlohmann::json(signer_->sign(old_pkg)).dump() + "}");
  publish("0.2.0", "tam-boa-0.2.0.tar.gz", release_package("0.2.0"));
  ASSERT_TRUE(background());
  ASSERT_TRUE(fs::exists(config_ / "updates" / "installed-release.json"));
  ASSERT_EQ(stage_install(settings(), config_, false), std::nullopt);
  // Has to run before the finishing run, while 0.1.78 is still the installed release; the copy it
  // makes is what the rollback installs.
  EXPECT_EQ(keep_previous_release(settings(), config_), std::nullopt);
  EXPECT_EQ(finish(settings()), 0);
  EXPECT_EQ(current(), "releases/0.2.0");
  EXPECT_EQ(started(), "0.2.0");

  // started() returns as soon as the file exists, so the one written by 0.2.0 has to go first.
  fs::remove(config_ / "updates" / "started-version");
  // After the update the running version is 0.2.0, and the settings must say so for the rollback.
  const auto now = settings("0.2.0");
  EXPECT_EQ(read_previous_release(now, config_), "0.1.78");
  EXPECT_EQ(finish(now, true), 0);
  EXPECT_EQ(current(), "releases/0.1.78");
  EXPECT_EQ(started(), "0.1.78");
  // The release that ran is kept aside, not removed.
  EXPECT_TRUE(fs::exists(root_ / "releases" / "0.2.0" / "tam-boa-desktop"));

  // A kept package changed by one byte is not offered and not installed.
  write_bytes(config_ / "updates" / "previous" / "installer.tar.gz", old_pkg + "x");
  EXPECT_EQ(read_previous_release(now, config_), std::nullopt);
  // A rollback without a usable kept package ends with 1, unlike a refused update, which ends with
  // 0.
  EXPECT_EQ(finish(now, true), 1);
}

}  // namespace
}  // namespace tamboa::updater
