// Feedback: the text cleaner, the record, the reply's meaning, and the
// whole send against a local TLS server standing in for the account
// service.
#include "desktop/native/settings/feedback.hpp"

#include "desktop/native/i18n/tests/locale_home.hpp"
#include "desktop/native/version/program_version.hpp"
#include "tests/support/test_pki.hpp"
#include "tests/support/tls_test_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tamboa::feedback {
namespace {

namespace fs = std::filesystem;
using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

// Breaks are replaced one for one, so "\r\n" leaves two blanks and neighbouring blanks are not
// merged. Other controls vanish without a blank: U+0080 and U+009F go, while the no-break space
// U+00A0 just behind that range stays. Trimming reaches Unicode blanks too, as U+3000 and U+2028
// show. The explicit length 3 carries the NUL into the string, and the split literal keeps the b
// from being read as another hex digit of \x7f.
TEST(SanitizeText, ControlsGoBreaksBecomeBlanksEndsTrimmed) {
  const std::pair<std::string, std::string> rows[] = {
      {"plain", "plain"},
      {"a\tb\nc\rd", "a b c d"},
      {"line\r\nnext", "line  next"},
      {std::string("a\0b", 3), "ab"},
      {"a\x01\x1f\x7f" "b", "ab"},
      {"a\u0080\u009fb\u00a0c", "ab\u00a0c"},
      {"  \t\n both ends \r\n ", "both ends"},
      {"\u3000wide\u2028", "wide"},
      {" \t\r\n", ""},
      {"\U0001F600 kept", "\U0001F600 kept"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(sanitize_text(in), want) << in;
}

TEST(FeedbackRecord, CompactInKeyOrderWithoutAToken) {
  const FeedbackRecord record{"0.1.78", std::string(64, 'a'), "bug", "pt-BR", "debian gnu/linux 12", true,
                              "It \"froze\" \u00e9"};
  EXPECT_EQ(feedback_body(record),
            "{\"appVersion\":\"0.1.78\",\"channel\":\"production\",\"installHash\":\"" + std::string(64, 'a') +
                "\",\"kind\":\"bug\",\"lang\":\"pt-BR\",\"os\":\"debian gnu/linux 12\",\"replyOk\":true,"
                "\"text\":\"It \\\"froze\\\" \u00e9\"}");
}

// Cleaning comes before the default: two control characters leave nothing, which gives "en" just
// like an empty string. The 20-letter input is cut to its first 16 characters.
TEST(FeedbackLang, CleanedCutAndDefaulted) {
  const std::pair<std::string, std::string> rows[] = {
      {"de", "de"}, {"", "en"}, {"\x01\x02", "en"}, {"abcdefghijklmnopqrst", "abcdefghijklmnop"}, {" fr\n", "fr"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(feedback_lang(in), want) << in;
}

class OsName : public tamboa::testing::TempHome {};

// The name is joined from NAME and VERSION_ID, and PRETTY_NAME is passed over. Without NAME the
// answer is "linux", whatever ID says. Lower-casing covers letters outside ASCII; the outer quotes
// go, the inner ones stay. In the last row the cut to 80 characters falls inside the 100 X's, so
// the version is lost.
TEST_F(OsName, NameAndVersionLowerCasedOrLinux) {
  const fs::path file = home / "os-release";
  const std::pair<std::string, std::string> rows[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "debian gnu/linux 12"},
      {"NAME='Ünïx \"Ö\"'\n", "ünïx \"ö\""},
      {"NAME=Arch\tLinux\nID=arch\n", "arch linux"},
      {"ID=none\n", "linux"},
      {"NAME=\"" + std::string(100, 'X') + "\"\nVERSION_ID=1\n", std::string(80, 'x')},
  };
  for (const auto& [content, want] : rows) {
    write_bytes(file, content);
    EXPECT_EQ(os_name(file), want) << content;
  }
  EXPECT_EQ(os_name(home / "missing"), "linux");
}

// One TLS server serves the whole suite, and the file last-body in its folder shows which request
// body reached it. That file is shared state: a test has to clear it before it can conclude that
// something was or was not sent.
class Feedback : public i18n::testing::LocaleHome {
 protected:
  static void SetUpTestSuite() { tls_ = std::make_unique<tamboa::testing::TlsSuiteServer>(); }
  static void TearDownTestSuite() { tls_.reset(); }
  void SetUp() override {
    LocaleHome::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against port
    // 0.
    ASSERT_NE(tls_->server->port("tls13"), 0) << "the TLS test server did not start";
    // The server outlives the single test, so a body left by an earlier one would otherwise pass
    // for this test's.
    fs::remove(last_body());
    write_bytes(home / "os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
  }

  // The service answers `status` (and `says` as the body) at any path.
  settings::AccountOptions options(int status, const std::string& says = "") const {
    // The wanted reply travels in the URL: status 403 with "unlimited" gives a base ending in
    // /status-403/says-unlimited.
    settings::AccountOptions o;
    std::string base = "https://" + std::string(tamboa::testing::SERVICE_NAME) + ":" +
                       std::to_string(tls_->server->port("tls13")) + "/status-" + std::to_string(status);
    if (!says.empty()) base += "/says-" + says;
    // The lambda takes its own copy of base, because the local string is gone once options()
    // returns.
    o.base_url = [base] { return account::Result<std::string>(base); };
    o.install_hash = [] { return std::optional<std::string>(std::string(64, 'e')); };
    o.exchange.trust_file = tls_->pki.ca().string();
    // Whatever host is asked for, the connection goes to loopback on the same port, so the URL can
    // keep the service name without a DNS lookup.
    o.exchange.resolve = [](const std::string&, std::uint16_t port) {
      return std::optional<account::http::ResolvedAddress>({"127.0.0.1", port});
    };
    o.os_release = home / "os-release";
    return o;
  }
  static fs::path last_body() { return tls_->pki.folder / "last-body"; }
  // No file means nothing was sent, which stays distinct from a request with an empty body.
  static std::optional<std::string> sent() {
    if (!fs::exists(last_body())) return std::nullopt;
    return read_bytes(last_body());
  }

  static inline std::unique_ptr<tamboa::testing::TlsSuiteServer> tls_;
};

TEST_F(Feedback, PostsTheRecordWithoutTheToken) {
  EXPECT_EQ(send_feedback("idea", "  More\r\ncats\t", false, "de-DE", options(200)), std::nullopt);
  EXPECT_EQ(sent(), "{\"appVersion\":\"" + std::string(app::program_version) +
                        "\",\"channel\":\"production\",\"installHash\":\"" + std::string(64, 'e') +
                        "\",\"kind\":\"idea\",\"lang\":\"de-DE\",\"os\":\"debian gnu/linux 12\",\"replyOk\":false,"
                        "\"text\":\"More  cats\"}");
}

// Success is status 200 alone; even 201 gives the save message. A 429 means "limit" without any
// body, while a plain-text body that merely contains the word changes nothing.
TEST_F(Feedback, WhatEachReplyGivesThePage) {
  const std::string save = "That could not be saved. Try again.";
  const struct {
    int status;
    const char* says;
    std::optional<std::string> want;
  } rows[] = {
      {200, "", std::nullopt},
      {429, "", "limit"},
      {403, "unlimited", save},
      {500, "LIMIT", save},
      {500, "", save},
      {201, "", save},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(send_feedback("bug", "x", true, "en", options(row.status, row.says)), row.want)
        << row.status << " " << row.says;
  }
}

// The status is judged first, so a 200 succeeds even with "limit" in its body. Otherwise the word
// counts as the whole value of "code" or "error" in a JSON body, in either case of letters;
// "unlimited", a "message" member or bare text do not count.
TEST(FeedbackReply, AnExplicitLimitCodeCounts) {
  const std::string save = "That could not be saved. Try again.";
  const std::pair<account::AccountReply, std::optional<std::string>> rows[] = {
      {{200, "limit"}, std::nullopt},
      {{429, ""}, "limit"},
      {{403, R"({"code":"limit"})"}, "limit"},
      {{400, R"({"error":"LIMIT"})"}, "limit"},
      {{403, R"({"error":"unlimited"})"}, save},
      {{403, "limit"}, save},
      {{403, R"({"message":"limit"})"}, save},
  };
  for (const auto& [reply, want] : rows) EXPECT_EQ(judge_feedback_reply(reply), want) << reply.status << reply.body;
}

// The kind must match exactly, without trimming or case folding. The text is measured after
// cleaning and in characters: in the last row the outer blanks go, and 1999 letters plus one emoji
// make 2000, which passes although it is 2003 bytes of UTF-8.
TEST_F(Feedback, RefusedBeforeAnythingIsSent) {
  const std::string save = "That could not be saved. Try again.";
  const struct {
    const char* kind;
    std::string text;
    std::optional<std::string> want;
  } rows[] = {
      {"Bug", "x", save},
      {" bug", "x", save},
      {"other", " \t\r\n ", save},
      {"other", std::string(2001, 'a'), save},
      {"other", "  " + std::string(1999, 'a') + "\U0001F600  ", std::nullopt},
  };
  for (const auto& row : rows) {
    // Clearing the file per row keeps the check below independent of the order of the rows.
    fs::remove(last_body());
    EXPECT_EQ(send_feedback(row.kind, row.text, false, "en", options(200)), row.want) << row.kind;
    // A refusal must leave no body behind and a success must leave one, so the two sides are
    // always opposites.
    EXPECT_EQ(sent().has_value(), !row.want.has_value()) << row.kind;
  }
}

}  // namespace
}  // namespace tamboa::feedback
