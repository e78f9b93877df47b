// The updater's rules as tables: versions, the rollout, the manifest's
// readers, staged names, last-check, the due rule and the update status.
#include "desktop/native/updater/manifest.hpp"
#include "desktop/native/updater/update_check.hpp"
#include "desktop/native/updater/update_commands.hpp"
#include "desktop/native/updater/update_files.hpp"
#include "desktop/native/updater/versions.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::updater {
namespace {

namespace fs = std::filesystem;

TEST(UpdateRules, VersionOrder) {
  struct Row {
    const char* a;
    const char* b;
    bool newer;
  };
  // Parts are compared as numbers, and a longer list wins over its own beginning: {1,2,0} is newer
  // than {1,2}. A suffix does not count, so 0.1.78-rc and 0.1.78 are equal and neither is newer. A
  // part above 4294967295 does not win by its size. The text beta.3 reads as 0.3.
  const Row rows[] = {
      {"1.2.0", "1.2", true},          {"1.2", "1.2.0", false},      {"1.10", "1.9", true},
      {"2", "1.99.99", true},          {"0.1.78", "0.1.78", false},  {"0.1.78-rc", "0.1.78", false},
      {"0.1.78", "0.1.78-rc", false},  {"0.1.78.1", "0.1.78", true}, {"0.1.99999999999", "0.1.1", false},
      {"0.1.4294967295", "0.1.4294967294", true}, {"beta.3", "0.3", false}, {"", "0", false},
  };
  for (const auto& r : rows) EXPECT_EQ(is_newer(r.a, r.b), r.newer) << r.a << " vs " << r.b;
  // Of each dotted part only the leading digits count, so 3-beta gives 3. Empty text gives a
  // single 0 and not an empty list.
  EXPECT_EQ(parse_version("1.2.3-beta.4"), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(parse_version(""), (std::vector<std::uint32_t>{0}));
}

TEST(UpdateRules, OfferAndRollout) {
  // Pins the bucket of a known id. If the calculation changed, installs would move to other
  // buckets in the middle of a rollout.
  EXPECT_EQ(rollout_bucket("abc"), 86u);
  struct Row {
    const char* manifest;
    std::uint32_t rollout;
  };
  // A missing, negative, fractional or text value counts as 100, so a badly typed rollout does not
  // hold a release back. Large whole numbers keep their low 32 bits: 4294967383 - 4294967296 = 87.
  const Row rows[] = {
      {R"({})", 100},           {R"({"rollout":0})", 0},      {R"({"rollout":150})", 150},
      {R"({"rollout":-5})", 100}, {R"({"rollout":50.5})", 100}, {R"({"rollout":"50"})", 100},
      {R"({"rollout":4294967383})", 87},
  };
  for (const auto& r : rows) EXPECT_EQ(rollout_value(*parse_manifest(r.manifest)), r.rollout) << r.manifest;
  // The bucket must be below the rollout: 86 is in at 87 and out at 86.
  EXPECT_TRUE(announce(R"({"version":"0.2.0","rollout":87})", std::nullopt, 86, "0.1.0"));
  EXPECT_FALSE(announce(R"({"version":"0.2.0","rollout":86})", std::nullopt, 86, "0.1.0"));
  // Both versions are trimmed before they are compared, so this release counts as already
  // announced.
  EXPECT_FALSE(announce(R"({"version":" 0.2.0 "})", std::string("0.2.0\n"), 0, "0.1.0"));
  EXPECT_TRUE(announce(R"({"version":"0.2.0","rollout":"1"})", std::string("0.1.9"), 99, "0.1.0"));
  // A skip holds for exactly the named version, so 0.1.81 is offered again. A blank skip file
  // counts as no skip.
  const std::optional<std::string> skip80("0.1.80"), blank("  ");
  EXPECT_FALSE(is_offered("0.1.80", skip80, "0.1.78"));
  EXPECT_TRUE(is_offered("0.1.81", skip80, "0.1.78"));
  EXPECT_TRUE(is_offered("0.1.79", blank, "0.1.78"));
  EXPECT_FALSE(is_offered("0.1.78-rc", std::nullopt, "0.1.78"));
}

TEST(UpdateRules, NotesForTheLanguage) {
  struct Row {
    const char* manifest;
    const char* language;
    std::vector<std::string> notes;
  };
  // The order is the asked language, then English, then the plain notes member; an empty entry
  // falls through to the next. Text is split into lines, each trimmed and the blank ones dropped,
  // and list items that are not strings are left out. A locale such as pt_BR.UTF-8 finds pt-BR.
  const Row rows[] = {
      {R"({"notes_i18n":{"de":"A\n\n B "}})", "de", {"A", "B"}},
      {R"({"notes_i18n":{"en":["x"]}})", "fr", {"x"}},
      {R"({"notes_i18n":{"fr":""},"notes":"y"})", "fr", {"y"}},
      {R"({"notes":["a", 3, " ", "b "]})", "en", {"a", "b"}},
      {R"({"notes":{"a":1}})", "en", {}},
      {R"(not json)", "en", {}},
      {R"({"notes_i18n":{"pt-BR":"p"},"notes":"n"})", "pt_BR.UTF-8", {"p"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(notes_result("1.0", r.manifest, r.language).notes, r.notes) << r.manifest << " " << r.language;
  }
  EXPECT_EQ(announcement_json({"1.0", {"a", "b"}}), R"({"version":"1.0","notes":["a","b"]})");
}

TEST(UpdateRules, StagedNames) {
  struct Row {
    const char* url;
    const char* name;
  };
  // The candidate is the last path segment without the query. An empty name, a leading dot,
  // brackets or a percent sign are not repaired; the whole name is replaced by update.bin.
  const Row rows[] = {
      {"https://u.test/updates/linux/tam-boa-0.1.80.tar.gz?x=1", "tam-boa-0.1.80.tar.gz"},
      {"https://u.test/updates/", "update.bin"},
      {"https://u.test/updates/..tgz", "update.bin"},
      {"https://u.test/updates/.setup.tgz", "update.bin"},
      {"https://u.test/updates/setup(1).tgz", "update.bin"},
      {"https://u.test/updates/my%20setup.tgz", "update.bin"},
  };
  for (const auto& r : rows) EXPECT_EQ(staged_file_name(url_file_candidate(r.url)), r.name) << r.url;
  // A space is allowed in a name. The %20 in the table is refused because the URL is not decoded
  // first.
  EXPECT_EQ(staged_file_name("folder/my setup.tgz"), "my setup.tgz");
  EXPECT_EQ(staged_file_name("a\\b\\pkg.tgz"), "pkg.tgz");
  EXPECT_EQ(staged_file_name(std::string(81, 'a')), "update.bin");
}

TEST(UpdateRules, PlatformEntry) {
  const auto m = parse_manifest(R"({"platforms":{"linux-x86_64":{"url":"u","sha256":5}}})");
  const auto e = platform_entry(*m);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->url, "u");
  // A digest of the wrong type is read as empty text and does not discard the entry.
  EXPECT_EQ(e->sha256, "");
  EXPECT_FALSE(platform_entry(*parse_manifest(R"({"platforms":{"windows-x86_64":{}}})")));
}

TEST(UpdateRules, LastCheckAndTheDueRule) {
  struct Row {
    const char* text;
    std::uint64_t value;
  };
  // One leading plus and a closing line feed are accepted. Other text, and a number too large for
  // 64 bits, gives 0, which check_due treats as never checked, so a damaged file leads to a check
  // and not to silence.
  const Row rows[] = {
      {"+1700000000", 1700000000}, {"1700000000\n", 1700000000}, {"17a", 0}, {"-5", 0},
      {"+", 0},                    {"-", 0},                    {"", 0},    {"123456789012345678901", 0},
      {"18446744073709551615", 18446744073709551615ull},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_last_check(r.text), r.value) << r.text;
  const std::uint64_t now = 1'700'000'000;
  // The default interval is 21600 seconds, six hours, and is due on the exact second. A last check
  // in the future counts as no time passed, so only a forced check runs.
  EXPECT_FALSE(check_due(false, now - 21599, now));
  EXPECT_TRUE(check_due(false, now - 21600, now));
  EXPECT_TRUE(check_due(false, 0, now));
  EXPECT_FALSE(check_due(false, now + 100, now));
  EXPECT_TRUE(check_due(true, now + 100, now));
}

TEST(UpdateRules, CheckSwitchAndStatus) {
  struct Row {
    const char* ui;
    bool on;
  };
  // Only the JSON value false switches checks off. Text, 0, broken JSON or an empty file leave
  // them on.
  const Row rows[] = {
      {R"({"general":{"checkUpdates":false}})", false}, {R"({"general":{"checkUpdates":"false"}})", true},
      {R"({"general":{"checkUpdates":0}})", true},      {"{broken", true},
      {"", true},                                       {R"([1])", true},
  };
  for (const auto& r : rows) EXPECT_EQ(read_check_updates(r.ui), r.on) << r.ui;

  const fs::path config = tamboa::testing::make_temp_folder("upd-status");
  UpdateSettings off, on;
  on.key_text = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
  // enabled depends on the key alone, while check needs the key and the user's switch in ui.json.
  // The file does not exist yet here, which counts as on.
  EXPECT_EQ(check_status(off, config), R"({"check":"off","enabled":false})");
  EXPECT_EQ(check_status(on, config), R"({"check":"on","enabled":true})");
  testing::write_bytes(config / "ui.json", R"({"general":{"checkUpdates":false}})");
  EXPECT_EQ(check_status(on, config), R"({"check":"off","enabled":true})");
  fs::remove_all(config);
}

TEST(UpdateRules, StoredCheckResult) {
  EXPECT_EQ(update_check_json({"0.1.78", true, "You're up to date."}),
            R"({"version":"0.1.78","upToDate":true,"message":"You're up to date."})");
  // Member order, spaces and unknown members do not matter. A repeated member, a missing one or
  // text after the object makes the whole stored result unusable.
  EXPECT_EQ(read_update_check(R"( {"message":"m","x":1,"upToDate":false,"version":"1"} )"),
            (UpdateCheck{"1", false, "m"}));
  EXPECT_FALSE(read_update_check(R"({"version":"1","version":"2","upToDate":true,"message":"m"})"));
  EXPECT_FALSE(read_update_check(R"({"version":"1","upToDate":true})"));
  EXPECT_FALSE(read_update_check(R"({"version":"1","upToDate":true,"message":"m"} x)"));
}

TEST(UpdateRules, InstallIdIsKeptOrMadeRandom) {
  const fs::path config = tamboa::testing::make_temp_folder("upd-id");
  const auto file = config / "updates" / "install-id";
  const auto made = install_id(config);
  EXPECT_EQ(made.size(), 32u);
  EXPECT_EQ(testing::read_bytes(file), made);
  EXPECT_EQ(install_id(config), made);
  // An id of 81 characters is too long, so it is replaced by a new one.
  testing::write_bytes(file, std::string(81, 'x'));
  const auto again = install_id(config);
  EXPECT_EQ(again.size(), 32u);
  EXPECT_NE(again, made);  // random, not derived from the folder
  testing::write_bytes(file, "  abc \n");
  EXPECT_EQ(install_id(config), "abc");
  // The id is trimmed only in the returned value; the file stays as it was. Keeping an id matters
  // because the rollout bucket is calculated from it.
  EXPECT_EQ(testing::read_bytes(file), "  abc \n");
  fs::remove_all(config);
}

// Without the added line feed the new entry would run on from the end of "old".
TEST(UpdateRules, AppLogAddsTheMissingLineFeed) {
  const fs::path config = tamboa::testing::make_temp_folder("upd-log");
  fs::create_directories(config / "updates");
  testing::write_bytes(config / "updates" / "app.log", "old");
  append_app_log(config, "install failed: x");
  EXPECT_EQ(testing::read_bytes(config / "updates" / "app.log"), "old\ninstall failed: x\n");
  fs::remove_all(config);
}

TEST(UpdateRules, ProgressPayloads) {
  EXPECT_EQ(progress_payload("downloading", 42u), R"({"phase":"downloading","percent":42})");
  // A percentage is kept only for the downloading phase and only up to 100; otherwise the phase
  // goes out without it. An unknown phase gives no payload.
  EXPECT_EQ(progress_payload("downloading", 101u), R"({"phase":"downloading"})");
  EXPECT_EQ(progress_payload("verifying", 5u), R"({"phase":"verifying"})");
  EXPECT_FALSE(progress_payload("failed", std::nullopt));
  std::vector<unsigned> seen;
  DownloadProgressSink sink([&](std::string_view, std::optional<unsigned> p) { seen.push_back(*p); });
  // 300 of 1000 bytes gives 30. The second 1000 repeats 100 and is dropped, and the later report
  // with a total of 0 is dropped too.
  for (auto got : {0u, 300u, 600u, 900u, 1000u, 1000u}) sink.report(got, 1000);
  sink.report(5, 0);
  EXPECT_EQ(seen, (std::vector<unsigned>{0, 30, 60, 90, 100}));
}

}  // namespace
}  // namespace tamboa::updater
