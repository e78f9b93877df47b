// Bond notices against a real notification server on the test's private
// session bus: the text as it is cut, a second notice replacing the first in
// place, and one withdraw after the last notice.
#include "desktop/native/pet/bond_notice.hpp"
#include "desktop/native/pet/pet_commands.hpp"
#include "pet_account_fixture.hpp"
#include "platform/desktop_notice.hpp"
#include "tests/support/eventually.hpp"

#include <thread>

namespace tamboa::pet_test {
namespace {

using namespace std::chrono_literals;

// The limit counts characters and not bytes: 179 x's and two accented letters of two bytes each
// keep the first accented letter, which makes 180 characters in 181 bytes. Control characters are
// dropped without leaving a space, and a text of nothing but white space ends up empty.
TEST(BondNoticeText, IsTrimmedCleanedAndCutAt180Characters) {
  const std::pair<std::string, std::string> cases[] = {
      {"  Mochi\a got a\u0085 Bow tie\n", "Mochi got a Bow tie"},
      {std::string(200, 'x'), std::string(180, 'x')},
      {std::string(179, 'x') + "\xC3\xA9\xC3\xA9", std::string(179, 'x') + "\xC3\xA9"},
      {"\n\t\r\n", ""},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(bond::clean_notice(given), expected) << given;
}

// Runs a notification server as a child process that logs each call it gets as one JSON line; the
// tests judge the notices by that log and not by what the sender believes.
class BondNotices : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_FALSE(KeyringEnvironment::keyring->address().empty()) << "the private session bus did not start";
    log = home / "notices.jsonl";
    start_server({});
    ASSERT_TRUE(server) << "the notification server did not start";
  }
  // The old server is ended before the new one starts, so the two do not compete for the bus name.
  // The log is kept across a restart, so calls to both servers can be compared afterwards.
  void start_server(std::vector<std::string> extra) {
    server.reset();
    std::vector<std::string> argv{TAMBOA_PYTHON,
                                  (fs::path(TAMBOA_TLS_SERVER).parent_path() / "notification_server.py").string(),
                                  log.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    server = std::make_unique<testing::RunningChild>(argv);
    // The server counts as started only once it says so; otherwise the pointer stays empty for the
    // caller to assert on.
    if (server->read_line() != "ready") server.reset();
  }
  void TearDown() override {
    // Ended before the home folder goes, since the server's log lies in it.
    server.reset();
    TempHome::TearDown();
  }
  std::vector<nlohmann::json> calls(const char* name) const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(testing::read_bytes(log));
    for (std::string line; std::getline(lines, line);) {
      auto row = nlohmann::json::parse(line);
      if (row["call"] == name) out.push_back(std::move(row));
    }
    return out;
  }
  // Goes through the command table as a Dorvel window's request would, so the row's name and its
  // argument are tested too.
  ipc::Answer notice(pet::PetRecord& record, const std::string& text) {
    for (const auto& row : pet::pet_commands()) {
      if (row.name == "bond_notice") return row.main(record, ipc::Request{"bond_notice", {{"text", text}}, "dorvel"});
    }
    ADD_FAILURE() << "no bond_notice row";
    return {};
  }

  fs::path log;
  std::unique_ptr<testing::RunningChild> server;
};

// The first notice would be withdrawn 1.5 s after it was shown. The second comes about 0.7 s in,
// so the single withdraw is due about 2.2 s after the first notice.
TEST_F(BondNotices, ASecondNoticeReplacesTheFirstAndTheLastOneIsWithdrawnOnce) {
  // Declared before the board, whose seams refer to it, so it is destroyed after the board.
  platform::DesktopNotice desktop("Tam Boa");
  bond::NoticeSeams seams;
  seams.show = [&](std::string_view title, std::string_view body, std::chrono::milliseconds shown) {
    return desktop.show(title, body, shown);
  };
  seams.withdraw = [&] { desktop.withdraw(); };
  // Far shorter than the 10 s display time, so the close that the server logs comes from the
  // board.
  constexpr auto withdraw_after = 1500ms;
  bond::NoticeBoard board(std::move(seams), {.shown = 10s, .withdraw_after = withdraw_after});
  pet::PetRecord record;
  record.notices = &board;

  EXPECT_EQ(ipc::answer_json(notice(record, "  Mochi\a got a Bow tie " + std::string(200, 'x'))), "true");
  auto shown = calls("Notify");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["app"], "Tam Boa");
  EXPECT_EQ(shown[0]["summary"], "Tam Boa");
  // "Mochi got a Bow tie " is 20 characters, which leaves room for 160 of the 200 x's.
  EXPECT_EQ(shown[0]["body"], "Mochi got a Bow tie " + std::string(160, 'x'));
  EXPECT_EQ(shown[0]["icon"], "dialog-information");
  EXPECT_EQ(shown[0]["timeout"], 10000);
  // Zero asks the server for a new notice and not for the replacement of an earlier one.
  EXPECT_EQ(shown[0]["replaces"], 0);

  // Nothing is left after cleaning, so no call goes out; the count of two Notify calls below
  // depends on it.
  EXPECT_EQ(ipc::answer_json(notice(record, "\n\t\n")), "false");
  // Within the first one's withdraw time: its timer must not close this one.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(ipc::answer_json(notice(record, "Mochi learned to nap")), "true");
  shown = calls("Notify");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1]["body"], "Mochi learned to nap");
  EXPECT_EQ(shown[1]["replaces"], shown[0]["id"]) << "the second notice replaces the first in place";

  ASSERT_TRUE(testing::eventually([&] { return !calls("CloseNotification").empty(); }, 10s));
  const auto closed = calls("CloseNotification");
  // Two notices were shown but one close is logged, so the first one's timer did nothing.
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]["id"], shown[0]["id"]);
  // Both times are the server's own, so delays in this test's polling do not count.
  EXPECT_GE(closed[0]["at"].get<double>() - shown[1]["at"].get<double>(), 1.5)
      << "withdrawn before its time after the last notice";
}

TEST_F(BondNotices, APetsNameIsNeverTakenForMarkup) {
  const char* text = "Mo<b>chi & Co got a hat";
  {
    platform::DesktopNotice desktop("Tam Boa");
    ASSERT_TRUE(desktop.show("Tam Boa", text, 1s));
  }
  // The same text goes to a server started with "markup", where the angle brackets and the
  // ampersand must arrive escaped.
  start_server({"markup"});
  ASSERT_TRUE(server);
  {
    platform::DesktopNotice desktop("Tam Boa");
    ASSERT_TRUE(desktop.show("Tam Boa", text, 1s));
  }
  const auto shown = calls("Notify");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["body"], "Mo<b>chi & Co got a hat") << "a server without markup shows the text as it is";
  EXPECT_EQ(shown[1]["body"], "Mo&lt;b&gt;chi &amp; Co got a hat");
}

TEST_F(BondNotices, WithoutABoardOrAServerTheNoticeIsNotShown) {
  // The board pointer stays null here, so the answer is false although the server is running.
  pet::PetRecord record;
  EXPECT_EQ(ipc::answer_json(notice(record, "Mochi got a Bow tie")), "false");
  server.reset();
  // No one owns the name any more.
  ASSERT_TRUE(testing::eventually([&] {
    platform::DesktopNotice desktop("Tam Boa");
    return !desktop.show("Tam Boa", "x", 1s);
  }));
}

}  // namespace
}  // namespace tamboa::pet_test
