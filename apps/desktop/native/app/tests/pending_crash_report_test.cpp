// A waiting crash.txt posted to a local TLS test server through the account
// client's seams (every name resolves to 127.0.0.1, the test authority is
// trusted).
#include "desktop/native/app/pending_crash_report.hpp"

#include "desktop/native/version/program_version.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_pki.hpp"
#include "tests/support/tls_test_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// A fixed value, so that the tests can work out the exact body they expect.
const std::string install_hash(64, 'e');

// One TLS server serves the whole suite, while each test gets a fresh home. The server's record of
// the last body therefore outlives a test and has to be cleared between them.
class PendingCrashReport : public testing::TempHome {
 protected:
  static void SetUpTestSuite() { tls_ = std::make_unique<testing::TlsSuiteServer>(); }
  static void TearDownTestSuite() { tls_.reset(); }
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_NE(tls_->server->port("tls13"), 0) << "the TLS test server did not start";
    fs::create_directories(config);
    // Without this, sent() would return the body of an earlier test, and the tests that expect
    // nothing to be sent would fail.
    fs::remove(last_body());
  }

  // The server answers `status` to any path under the base.
  CrashReportOptions options(int status) const {
    CrashReportOptions o;
    // The wanted status travels in the path: options(500) gives a base that ends in /status-500.
    const std::string base = "https://" + std::string(testing::SERVICE_NAME) + ":" +
                             std::to_string(tls_->server->port("tls13")) + "/status-" + std::to_string(status);
    // The lambda holds its own copy of the base, because it is called after this function has
    // returned.
    o.base_url = [base] { return account::Result<std::string>(base); };
    o.install_hash = [] { return std::optional<std::string>(install_hash); };
    o.exchange.trust_file = tls_->pki.ca().string();
    o.exchange.resolve = [](const std::string&, std::uint16_t port) {
      return std::optional<account::http::ResolvedAddress>({"127.0.0.1", port});
    };
    return o;
  }
  static fs::path last_body() { return tls_->pki.folder / "last-body"; }
  // No value means that no request arrived, which is different from a request with an empty body.
  static std::optional<std::string> sent() {
    if (!fs::exists(last_body())) return std::nullopt;
    return read_bytes(last_body());
  }
  fs::path crash() const { return config / "crash.txt"; }

  static inline std::unique_ptr<testing::TlsSuiteServer> tls_;
};

TEST_F(PendingCrashReport, BodyIsCompactInItsOrder) {
  // The caller passes three values and the function adds os itself. Quotes and line breaks in the
  // text are escaped, so the body stays on one line.
  EXPECT_EQ(crash_report_body("0.1.78", "ab", "line \"one\"\n"),
            R"({"appVersion":"0.1.78","installHash":"ab","os":"linux","text":"line \"one\"\n"})");
}

TEST_F(PendingCrashReport, DeletedOnlyAfterAn200) {
  const std::string line = "version=0.1 os=linux loc=run:0 unclean=1 msg=previous-run-ended";
  // The blanks around the report are there to be trimmed: only the line itself is expected in the
  // body.
  write_bytes(crash(), "\n  " + line + " \n");
  send_pending_crash_report(config, {}, options(500));
  EXPECT_EQ(sent(), crash_report_body(program_version, install_hash, line));
  EXPECT_TRUE(fs::exists(crash())) << "kept for the next start";

  // Cleared so that the second sent() proves a new request and not the one answered with 500.
  fs::remove(last_body());
  send_pending_crash_report(config, {}, options(200));
  EXPECT_EQ(sent(), crash_report_body(program_version, install_hash, line));
  EXPECT_FALSE(fs::exists(crash()));
}

TEST_F(PendingCrashReport, SwitchedOffDeletesUnsent) {
  write_bytes(crash(), "a report");
  settings::UiSettings off;
  off.general.crash_reports = false;
  // The server would answer 200, so it is the setting alone that keeps the report from going out.
  send_pending_crash_report(config, off, options(200));
  EXPECT_FALSE(sent());
  EXPECT_FALSE(fs::exists(crash()));
}

TEST_F(PendingCrashReport, WhatIsNotSentStays) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The limit counts characters after decoding: the third case is 2001 characters in 4002 bytes.
  // Each file must also stay byte for byte as it was.
  const Case cases[] = {
      {"blank", " \n\t "},
      {"2001 characters", std::string(2001, 'x')},
      {"2001 characters of two bytes", [] {
         std::string s;
         for (int i = 0; i < 2001; ++i) s += "\xc3\xa9";
         return s;
       }()},
      {"not utf-8", "bad \xff byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(crash(), c.text);
    send_pending_crash_report(config, {}, options(200));
    EXPECT_FALSE(sent());
    EXPECT_EQ(read_bytes(crash()), c.text);
  }

  write_bytes(crash(), "report");
  auto no_base = options(200);
  // A failing base address ends the attempt before any request, and the report waits for a later
  // start.
  no_base.base_url = [] { return account::Result<std::string>(std::unexpect, "no service"); };
  send_pending_crash_report(config, {}, no_base);
  EXPECT_FALSE(sent());
  EXPECT_TRUE(fs::exists(crash()));
}

// The file holds 2003 characters in 4003 bytes, and trimming leaves 2000 characters in 4000 bytes.
// A limit applied before trimming, or counted in bytes, would refuse it.
TEST_F(PendingCrashReport, TwoThousandCharactersAfterTrimmingAreSent) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "\xc3\xa9";
  write_bytes(crash(), "\n" + text + "\n\n");
  send_pending_crash_report(config, {}, options(200));
  EXPECT_EQ(sent(), crash_report_body(program_version, install_hash, text));
  EXPECT_FALSE(fs::exists(crash()));
}

TEST_F(PendingCrashReport, NoFileSendsNothing) {
  send_pending_crash_report(config, {}, options(200));
  EXPECT_FALSE(sent());
}

}  // namespace
}  // namespace tamboa::app
