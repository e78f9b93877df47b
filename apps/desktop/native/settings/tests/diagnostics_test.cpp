// Diagnostics: the redaction of log lines, diag.bin from the log folder,
// its upload to a local TLS server standing in for the account service,
// and opening the log folder.
#include "desktop/native/settings/diagnostics.hpp"

#include "account/util/base64.hpp"
#include "desktop/native/i18n/tests/locale_home.hpp"
#include "desktop/native/version/program_version.hpp"
#include "tests/support/test_pki.hpp"
#include "tests/support/tls_test_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

namespace tamboa::diagnostics {
namespace {

namespace fs = std::filesystem;
using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

// Each pair sits on one side of an edge. A run of 32 hex digits is hidden and one of 31 stays; an
// address needs more than one letter after its last dot; C:\Users is hidden while E:\data stays. A
// key is also found inside a word, as in midsk-abc. The key in "tb-9x/y" ends at the slash, and
// the slash then starts a path, which gives two marks in a row.
TEST(RedactLine, SecretsAndPathsGoTheRestStays) {
  const std::string hex32(32, 'a'), hex31(31, 'b');
  const std::pair<std::string, std::string> rows[] = {
      {"bridge start port=4810", "bridge start port=4810"},
      {"Authorization: Bearer abc.def, next", "Authorization: [redacted], next"},
      {"key=sk-live123;rest", "key=[redacted];rest"},
      {"token tb-9x;y", "token [redacted];y"},
      {"token tb-9x/y", "token [redacted][path]"},
      {"mid" "sk-abc", "mid[redacted]"},
      {"t=" + hex32 + " done", "t=[redacted] done"},
      {"t=" + hex31 + " kept", "t=" + hex31 + " kept"},
      {"mail me@example.org now", "mail [redacted] now"},
      {"mail me@example.o", "mail me@example.o"},
      {"open /home/ann/project/x.txt failed", "open [path] failed"},
      {"ends /tmp/x", "ends [path]"},
      {"page-load url=tamboa://app/settings", "page-load url=tamboa:[path]"},
      {"share \\\\server\\share x", "share [path] x"},
      {"win C:\\Users\\ann y", "win [path] y"},
      {"win E:\\data y", "win E:\\data y"},
      {"ünïcode stays", "ünïcode stays"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(redact_line(in), want) << in;
}

// The inputs leave one, two and no bytes over after the groups of three, so both paddings and none
// are covered. The last two rows reach + and /, where the URL form of the alphabet differs. The
// explicit length keeps the zero byte, at which a plain literal would end.
TEST(Base64, StandardAlphabetWithPadding) {
  const std::pair<std::string, std::string> rows[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\xff\xfe\x00", 3), "//4A"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(base64(in), want) << want;
}

// One TLS server serves the whole suite, and the tests share the file in which it leaves the last
// request body. SetUp deletes that file, so sent() speaks for the current test alone.
class Diagnostics : public i18n::testing::LocaleHome {
 protected:
  static void SetUpTestSuite() { tls_ = std::make_unique<tamboa::testing::TlsSuiteServer>(); }
  static void TearDownTestSuite() { tls_.reset(); }
  void SetUp() override {
    LocaleHome::SetUp();
    // A fatal failure in SetUp makes the framework skip the test body, so a server that did not
    // start is reported once, not as a row of odd upload errors.
    ASSERT_NE(tls_->server->port("tls13"), 0) << "the TLS test server did not start";
    fs::remove(last_body());
    fs::create_directories(logs());
  }
  fs::path logs() const { return config / "logs"; }

  // The wanted reply is written into the URL: status 500 with a code gives a base ending in
  // /status-500/says-diag_store_missing. The request keeps the service's name for the TLS check,
  // trusts the suite's own certificate authority, and resolves the name to this machine, so no
  // real host is reached.
  settings::AccountOptions options(int status, const std::string& says = "") const {
    settings::AccountOptions o;
    std::string base = "https://" + std::string(tamboa::testing::SERVICE_NAME) + ":" +
                       std::to_string(tls_->server->port("tls13")) + "/status-" + std::to_string(status);
    if (!says.empty()) base += "/says-" + says;
    o.base_url = [base] { return account::Result<std::string>(base); };
    o.install_hash = [] { return std::optional<std::string>(std::string(64, 'd')); };
    o.exchange.trust_file = tls_->pki.ca().string();
    o.exchange.resolve = [](const std::string&, std::uint16_t port) {
      return std::optional<account::http::ResolvedAddress>({"127.0.0.1", port});
    };
    return o;
  }
  static fs::path last_body() { return tls_->pki.folder / "last-body"; }
  // None means that no body arrived. Exceptions are off in the parse, so a body that is not JSON
  // comes back as a discarded value, which fails the is_object checks of the callers.
  static std::optional<nlohmann::json> sent() {
    if (!fs::exists(last_body())) return std::nullopt;
    return nlohmann::json::parse(read_bytes(last_body()), nullptr, false);
  }

  static inline std::unique_ptr<tamboa::testing::TlsSuiteServer> tls_;
};

TEST_F(Diagnostics, PostsTheRedactedNewestLogLinesAsBase64) {
  write_bytes(logs() / "dorvel.log", "2026-01-01T00:00:00.000Z start parent=bash\n"
                                     "2026-01-01T00:00:01.000Z open /home/ann/x failed\n");
  write_bytes(logs() / "hooks.log", "2026-01-01T00:00:02.000Z hook-reply agent=codex token=tb-abc123\n");
  ASSERT_EQ(send_diagnostics(false, true, options(200)), std::nullopt);

  const auto body = sent();
  ASSERT_TRUE(body && body->is_object());
  std::vector<std::string> keys;
  // Parsed again with the ordered type because plain json sorts its keys and would hide the order
  // in which they were sent.
  const auto ordered = nlohmann::ordered_json::parse(read_bytes(last_body()));
  for (const auto& [key, value] : ordered.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "diag", "installHash", "os"}));
  EXPECT_EQ((*body)["appVersion"], std::string(app::program_version));
  ASSERT_TRUE((*body)["diag"].is_string());
  const auto decoded = account::util::base64_decode((*body)["diag"].get<std::string>());
  // The heading of diag.log is there although that file was not written, so a missing log shows as
  // an empty part.
  const std::string want =
      "== dorvel.log ==\n"
      "2026-01-01T00:00:00.000Z start parent=bash\n"
      "2026-01-01T00:00:01.000Z open [path] failed\n"
      "== hooks.log ==\n"
      "2026-01-01T00:00:02.000Z hook-reply agent=codex token=[redacted]\n"
      "== diag.log ==\n";
  EXPECT_EQ(decoded, want);
  EXPECT_EQ(read_bytes(logs() / "diag.bin"), want) << "the file a person finds is what was sent";
  EXPECT_EQ((*body)["installHash"], std::string(64, 'd'));
  EXPECT_EQ((*body)["os"], "linux");
  EXPECT_EQ(body->size(), 4u);
}

// Each log is 4,608,890 bytes, so the three together hold about 13.8 million.
TEST_F(Diagnostics, TheFileIsCutFromTheFrontToItsLimit) {
  std::string big;
  for (int i = 0; i < 60000; ++i) big += "2026-01-01T00:00:00.000Z line " + std::to_string(i) + " " + std::string(40, 'x') + "\n";
  for (const char* name : {"dorvel.log", "hooks.log", "diag.log"}) write_bytes(logs() / name, big);
  // Guards the test itself: if the limit were raised above the input, nothing would be cut and the
  // checks below would prove nothing.
  ASSERT_GT(big.size() * 3, diag_max_bytes);
  ASSERT_EQ(send_diagnostics(true, false, options(200)), std::nullopt);
  const std::string file = read_bytes(logs() / "diag.bin");
  EXPECT_LE(file.size(), diag_max_bytes);
  // The lower bound, about 13 lines below the limit, catches a cut that throws away far more than
  // it has to.
  EXPECT_GT(file.size(), diag_max_bytes - 1000);
  EXPECT_NE(file.find("line 59999 "), std::string::npos) << "the newest lines stay";
  EXPECT_EQ(file.find("line 0 "), std::string::npos) << "the oldest go";
  const auto body = sent();
  ASSERT_TRUE(body && body->is_object());
  EXPECT_EQ(account::util::base64_decode((*body)["diag"].get<std::string>()), file);
}

// Status 200 alone counts as success; even 201 gives the general text. A lower-case code from the
// server reaches the page unchanged, while one in upper case is not taken as a code.
TEST_F(Diagnostics, WhatEachReplyGivesThePage) {
  const std::string save = "That could not be saved. Try again.";
  const struct {
    int status;
    const char* says;
    std::optional<std::string> want;
  } rows[] = {
      {200, "", std::nullopt},
      {201, "", save},
      {500, "diag_store_missing", "diag_store_missing"},
      {500, "DIAG_STORE_MISSING", save},
      {403, "", save},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(send_diagnostics(true, true, options(row.status, row.says)), row.want) << row.status << row.says;
  }
}

// The server would answer 500, so a request made by mistake would show up as an error text as well
// as a stored body.
TEST_F(Diagnostics, BothFlagsOffSendNothing) {
  EXPECT_EQ(send_diagnostics(false, false, options(500)), std::nullopt);
  EXPECT_FALSE(sent().has_value());
  EXPECT_FALSE(fs::exists(logs() / "diag.bin"));
}

// The opener has to find an existing folder, so the folder is created before the call. An opener
// that returns false gives the error text.
TEST_F(Diagnostics, TheLogsFolderIsMadeThenHandedOver) {
  fs::remove_all(logs());
  std::optional<fs::path> opened;
  EXPECT_EQ(open_logs_folder([&](const fs::path& folder) {
              opened = folder;
              return true;
            }),
            std::nullopt);
  EXPECT_EQ(opened, logs());
  EXPECT_TRUE(fs::is_directory(logs()));
  EXPECT_EQ(open_logs_folder([](const fs::path&) { return false; }), "Could not open the logs folder.");
  fs::remove_all(config);
  // With a file at the folder's path the logs folder cannot be made, and the call fails even
  // though this opener would report success.
  write_bytes(home / "config", "a file where the folder goes");
  EXPECT_EQ(open_logs_folder([](const fs::path&) { return true; }), "Could not open the logs folder.");
}

}  // namespace
}  // namespace tamboa::diagnostics
