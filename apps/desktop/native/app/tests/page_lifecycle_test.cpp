/*
 * Drives the calls by which a page reports that it is ready, still alive or stopped, and checks
 * two flags they move: page_live on the dorvel record and page_alive on the bridge. While the
 * bridge flag stays on, a waiting request is left open; a stop, a killed web process or a
 * heartbeat while hidden turns it off and the request comes back cancelled. The bridge has to be
 * running before ready can succeed. The other tests cover the text filter for page log lines and
 * the rules for the readiness file's path.
 */
#include "desktop/native/cards/page_lifecycle.hpp"

#include "bridge/diag/log_writer.hpp"
#include "road_fixture.hpp"

namespace tamboa::app::app_test {
namespace {

using tamboa::testing::read_bytes;

// False both for a route that has no answer yet and for one answered in another way, so a true
// result means the request really was cancelled.
bool handed_back(server::ResolutionReceiver& route) {
  const auto got = route.try_take();
  return got && std::holds_alternative<resolution::Cancelled>(*got);
}

TEST(PageLogText, FilteredAsTheLogKeepsIt) {
  struct Case {
    std::string line;
    std::string stored;
  };
  const std::string accent = "\u00e9";  // two bytes
  // Words are judged one by one: x:y goes while paint=1:2 stays, and a word of 81 characters goes
  // while one of 79 stays. When no word is left, the fixed text stands in for the line.
  const std::vector<Case> cases = {
      {"mounted\r\nfine", "mounted fine"},
      {"", "page redacted"},
      {"C:\\Users\\me\\secret.txt", "page redacted"},
      {"open /home/me/x now", "open now"},
      {"view=C:\\a paint=1:2 x:y", "view=C:\\a paint=1:2"},
      {"a  \t b", "a b"},
      {std::string(81, 'w') + " short", "short"},
      // Byte 300 falls inside a two-byte character: the cut goes before it.
      {std::string(299, 'k') + accent + std::string(99, 'z'), "page redacted"},
      {std::string(79, 'a') + " " + std::string(219, 'b') + accent + "zz", std::string(79, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(page_log_text(c.line), c.stored) << c.line.substr(0, 40);
  // The cut itself, seen through a line the filter keeps whole.
  std::string words;
  while (words.size() < 296) words += "abc ";
  // The loop stops at 74 × 4 = 296 bytes and xyz makes 299, so the two-byte character covers bytes
  // 299 and 300 counted from zero. Cutting at 300 would split it, hence 299 bytes are kept.
  const auto kept = page_log_text(words + "xyz" + accent + "tail");
  EXPECT_EQ(kept.size(), 299u);
  EXPECT_TRUE(kept.ends_with("abc xyz")) << kept.substr(kept.size() - 10);
}

// The longest accepted value is 260 bytes, and it need not be an absolute path. U+0085 is a
// control character that takes two bytes in UTF-8, so a check for single bytes below 0x20 would
// let it through.
TEST(ReadyFilePath, ValueRules) {
  EXPECT_EQ(ready_file_path(""), std::nullopt);
  EXPECT_EQ(ready_file_path(std::string(261, 'a')), std::nullopt);
  EXPECT_EQ(ready_file_path("/tmp/a\tb"), std::nullopt);
  EXPECT_EQ(ready_file_path("/tmp/a\u0085b"), std::nullopt);
  EXPECT_EQ(ready_file_path(std::string(260, 'a')), std::string(260, 'a'));
  EXPECT_EQ(ready_file_path("/tmp/ready file"), "/tmp/ready file");
}

class PageLifecycle : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    shell.open("dorvel");
  }
};

TEST_F(PageLifecycle, ReadyMakesRequestsWaitAndStopHandsThemBack) {
  EXPECT_EQ(run(dorvel_ready(road)), "Tam Boa isn't ready yet.");
  EXPECT_FALSE(dorvel.page_live.load());
  run(dorvel_heartbeat(road));  // no bridge: quietly nothing
  run(dorvel_page_stopped(road));

  start_bridge();
  EXPECT_EQ(run(dorvel_ready(road)), std::nullopt);
  EXPECT_TRUE(dorvel.page_live.load());
  EXPECT_TRUE(bridge->page_alive.load());
  auto route = add_waiting("req_wait");
  run(dorvel_heartbeat(road));
  EXPECT_FALSE(route.try_take()) << "it waits for the user";
  run(dorvel_page_stopped(road));
  EXPECT_FALSE(dorvel.page_live.load());
  EXPECT_FALSE(bridge->page_alive.load());
  EXPECT_TRUE(handed_back(route)) << "the hook gets its fallback at once";
}

TEST_F(PageLifecycle, AKilledWebProcessIsThePagesStop) {
  start_bridge();
  EXPECT_EQ(run(dorvel_ready(road)), std::nullopt);
  auto route = add_waiting("req_killed");
  // The label decides: only the dorvel's own process ending counts as its page's stop.
  run(web_process_terminated(road, "settings"));
  EXPECT_TRUE(bridge->page_alive.load()) << "another window's page";
  run(web_process_terminated(road, "dorvel"));
  EXPECT_FALSE(dorvel.page_live.load());
  EXPECT_TRUE(handed_back(route));
}

TEST_F(PageLifecycle, HiddenOrPausedLeavesTheBridgeFlagAlone) {
  start_bridge();
  // Here the two flags part: the page is live, but a hidden dorvel cannot show a card, so the
  // bridge flag stays off.
  dorvel.hidden_until.store(dorvel::hidden_until_shown);
  EXPECT_EQ(run(dorvel_ready(road)), std::nullopt);
  EXPECT_TRUE(dorvel.page_live.load());
  EXPECT_FALSE(bridge->page_alive.load());

  dorvel.hidden_until.store(0);
  state.selftest_paused.store(true);
  run(dorvel_heartbeat(road));
  EXPECT_FALSE(bridge->page_alive.load()) << "paused";
  state.selftest_paused.store(false);
  run(dorvel_heartbeat(road));
  EXPECT_TRUE(bridge->page_alive.load());

  // A heartbeat while hidden turns the flag off and hands back; the hidden
  // test comes before the pause.
  auto route = add_waiting("req_hidden");
  // The flag is still on from the last heartbeat, so it can only go off here if the hidden state
  // wins over the pause.
  state.selftest_paused.store(true);
  dorvel.hidden_until.store(dorvel::hidden_until_shown);
  run(dorvel_heartbeat(road));
  EXPECT_FALSE(bridge->page_alive.load());
  EXPECT_TRUE(handed_back(route));
}

TEST_F(PageLifecycle, PageReadyWritesTheReadinessFileForThreePages) {
  const auto ready = home / "ready.txt";
  ::setenv("TAM_BOA_READY_FILE", ready.c_str(), 1);
  shell.open("card");
  for (const char* page : {"settings", "card", "sounds", "dorvel", "connect", "onboard"}) {
    EXPECT_EQ(run(page_ready(road, page)), std::nullopt) << page;
  }
  EXPECT_EQ(read_bytes(ready), "settings\ndorvel\nconnect\n");
  EXPECT_EQ(shell.ready_on_main, (std::vector<std::string>{"card", "dorvel"})) << "only windows that exist";

  // An empty value, one that is too long and one with a tab all count as no file, and the page
  // still gets its normal answer.
  for (const std::string& value : {std::string(), std::string(261, 'r'), (home / "a\tb").string()}) {
    ::setenv("TAM_BOA_READY_FILE", value.c_str(), 1);
    EXPECT_EQ(run(page_ready(road, "settings")), std::nullopt);
  }
  ::unsetenv("TAM_BOA_READY_FILE");
  EXPECT_EQ(read_bytes(ready), "settings\ndorvel\nconnect\n");
  EXPECT_FALSE(std::filesystem::exists(home / "a\tb"));
}

TEST_F(PageLifecycle, DorvelLogLinesReachTheLog) {
  dorvel_log("mounted\r\nok");
  dorvel_log("C:\\secret");
  diag::flush_logs();
  const auto log = read_bytes(config / "logs" / "dorvel.log");
  EXPECT_NE(log.find("Z mounted ok\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Z page redacted\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tamboa::app::app_test
