/*
 * Runs the card commands by name through the card_commands() table, against a CardRecord whose
 * seams write a line to a list instead of touching a desktop. A test sends a command with call(),
 * compares the answer as text, then takes the list with taken() to see which seams ran and in what
 * order. The configuration folder is a real one inside the temporary home, so the spans, quest and
 * image files are written and checked on disk. The fixture starts the runtime last in SetUp and
 * joins it before the home is removed.
 */
#include "desktop/native/stats/card_commands.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::card {
namespace {

namespace fs = std::filesystem;
using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

// These are the English texts, which hold because SetUp writes "en" into ui.json. The first stands
// for an address the command's own checks turn down, the second for one that passes them and then
// is not taken for opening.
constexpr const char* refused = "error That page can't be opened from here.";
constexpr const char* not_opened = "error That page could not be opened.";
constexpr const char* opened = "ok null";

class CardCommands : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(config);
    write_bytes(config / "ui.json", R"({"general":{"language":"en"}})");
    // Blocking work runs on the runtime's own executor, so a seam may be called from another
    // thread than the test's; the list therefore has a mutex.
    record.blocking = runtime.blocking_executor();
    record.sites = {"tamboa.example", "x.com"};
    record.config_dir = [this]() -> std::optional<fs::path> { return config; };
    // The stand-in for the desktop's opener: it records and takes every
    // address unless told to refuse.
    record.open_uri = [this](const std::string& uri) {
      note("open " + uri);
      // The line is noted before this answer, so "open ..." in the list shows an attempt, not a
      // success.
      return browser_takes;
    };
    record.start_pet_sender = [this](const fs::path& folder) { note("sender " + folder.filename().string()); };
    record.show_window = [this] { note("show card"); };
    runtime.start();
  }
  void TearDown() override {
    // Waits for the runtime's threads before the base class clears the home that their tasks may
    // still use.
    runtime.stop();
    runtime.join();
    TempHome::TearDown();
  }

  void note(std::string line) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(line));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    // Hands the lines over and leaves the list empty, so the next check sees just the calls made
    // after this one.
    return std::exchange(seen, {});
  }

  // The row's answer as "ok <json>" or "error <text>".
  std::string call(std::string_view name, const nlohmann::json& args) {
    for (const auto& row : card_commands()) {
      if (row.name != name) continue;
      EXPECT_NE(row.task, nullptr) << name << " runs as a task";
      auto task = row.task(record, ipc::Request{std::string(name), args, "card"});
      const ipc::Answer answer = runtime_test::run_task(runtime.executor(), std::move(task));
      if (!answer.ok) return "error " + answer.value.get<std::string>();
      return "ok " + ipc::answer_json(answer);
    }
    // A misspelt or removed command gives a text that matches no expected answer, so the test
    // fails.
    return "no row " + std::string(name);
  }

  std::mutex mutex;
  std::vector<std::string> seen;
  bool browser_takes = true;
  CardRecord record;
  // Declared last and so destroyed first, while the record and the list its tasks reach still
  // exist.
  runtime::Runtime runtime;
};

TEST_F(CardCommands, OpenUrlOpensOnlyTheSiteAndXIntentsExactlyAsChecked) {
  struct Case {
    std::string url;
    const char* answer;
    std::string opened_as;  // empty: nothing opened
  };
  // The part up to the slash is 23 characters, so this address is exactly 2000 long; one more
  // letter is refused.
  const std::string at_limit = "https://tamboa.example/" + std::string(2000 - 23, 'a');
  // Blanks are trimmed at both ends, U+00A0 and U+3000 included, but refused inside. After the
  // site's host comes either nothing or a slash, which turns down ":8443", "?x", "#x" and a longer
  // host that merely begins the same. Scheme and host are compared with their case, and "@" or a
  // backslash is refused even in the path or query.
  const Case cases[] = {
      {"https://tamboa.example", opened, "https://tamboa.example"},
      {"https://tamboa.example/", opened, "https://tamboa.example/"},
      {"https://tamboa.example/account", opened, "https://tamboa.example/account"},
      {"https://tamboa.example/help?topic=card&x=1", opened, "https://tamboa.example/help?topic=card&x=1"},
      {" \t\u00a0https://tamboa.example/account\n\u3000", opened, "https://tamboa.example/account"},
      {"https://tamboa.example.evil.test/", refused, ""},
      {"https://tamboa.example:8443/", refused, ""},
      {"https://tamboa.example?x", refused, ""},
      {"https://tamboa.example#x", refused, ""},
      {"https://tamboa.example/a@evil.test", refused, ""},
      {"https://tamboa.example/a\\b", refused, ""},
      {"http://tamboa.example/", refused, ""},
      {"HTTPS://tamboa.example/", refused, ""},
      {"https://TAMBOA.example/", refused, ""},
      {"https://x.com/intent/", refused, ""},
      {"https://x.com/intent/tweet?text=Hi%20there", opened, "https://x.com/intent/tweet?text=Hi%20there"},
      {"https://x.com/intent/tweet?text=Hi@there", refused, ""},
      {"https://x.com/intent/tweet?text=Hi there", refused, ""},
      {"https://x.com/intent/tweet?text=a\\b", refused, ""},
      {"https://x.com/home", refused, ""},
      {"https://tamboa.example/a\tb", refused, ""},
      {"https://tamboa.example/a\nb", refused, ""},
      {"https://tamboa.example/a\u00a0b", refused, ""},
      {"https://tamboa.example/a\u0085b", refused, ""},
      {"https://tamboa.example/a\u2028b", refused, ""},
      {"https://tamboa.example/a\x7f" "b", refused, ""},
      {at_limit, opened, at_limit},
      {at_limit + "a", refused, ""},
      {"", refused, ""},
      {"   ", refused, ""},
      // The checks pass, the browser side refuses what is no web address.
      {"https://tamboa.example/caf\u00e9", not_opened, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("open_url", {{"url", c.url}}), c.answer) << c.url.substr(0, 60);
    const auto got = taken();
    // Comparing the whole list also proves that a refused address never got as far as the opener.
    EXPECT_EQ(got, c.opened_as.empty() ? std::vector<std::string>{} : std::vector<std::string>{"open " + c.opened_as})
        << c.url.substr(0, 60);
  }
  EXPECT_FALSE(fs::exists(config / "pet-events.json"));
  EXPECT_EQ(call("open_url", {{"link", "https://tamboa.example"}}),
            "error invalid args `url` for command `open_url`: command open_url missing required key url");
}

TEST_F(CardCommands, SharingTheFeedLinkOnXRecordsTheQuestBeforeTheBrowserOpens) {
  const std::string share = "https://x.com/intent/tweet?text=Feed%20my%20pet%20https%3A%2F%2Ftamboa.example/feed/abc";
  browser_takes = false;  // the quest stays recorded when opening fails
  EXPECT_EQ(call("open_url", {{"url", share}}), not_opened);
  // The sender line stands first: the quest is recorded before the browser is tried, so a failed
  // opening cannot lose it. "config" is the folder's own name.
  EXPECT_EQ(taken(), (std::vector<std::string>{"sender config", "open " + share}));
  const auto events = nlohmann::json::parse(read_bytes(config / "pet-events.json"));
  EXPECT_NE(events.dump().find(R"("id":"quest-share-link")"), std::string::npos) << events.dump();
  EXPECT_NE(events.dump().find(R"("questId":"share-link")"), std::string::npos) << events.dump();

  browser_takes = true;
  // Recording asks for two texts somewhere in the address, the tweet intent and the feed link. The
  // first address lacks the link, the second the intent; the third has both in its query and
  // records, though it leads to the site itself.
  const std::pair<std::string, bool> others[] = {
      {"https://x.com/intent/tweet?text=no%20link", false},
      {"https://x.com/intent/follow?screen_name=tamboa.example/feed", false},
      {"https://tamboa.example/go?to=x.com/intent/tweet&from=tamboa.example/feed", true},
  };
  for (const auto& [url, records] : others) {
    EXPECT_EQ(call("open_url", {{"url", url}}), opened) << url;
    const auto got = taken();
    EXPECT_EQ(got.size(), records ? 2u : 1u) << url;
    if (records) {
      EXPECT_EQ(got.front(), "sender config");
    }
  }
  // A refused address records nothing.
  EXPECT_EQ(call("open_url", {{"url", share + "@x"}}), refused);
  EXPECT_EQ(taken(), std::vector<std::string>{});
}

TEST_F(CardCommands, OpenCardPostTakesOnlyXPostIntents) {
  const std::string prefix = "https://x.com/intent/tweet?";
  // The prefix counts towards the limit: 27 characters and 1773 letters make 1800, less than the
  // 2000 open_url allows.
  const std::string at_limit = prefix + std::string(1800 - prefix.size(), 'a');
  struct Case {
    std::string url;
    const char* answer;
    std::string opened_as;
  };
  // The question mark is part of the required prefix, so the bare prefix passes and the same
  // address without it does not. An inner space passes here, unlike in open_url, and fails one
  // step later.
  const Case cases[] = {
      {prefix, opened, prefix},
      {"  " + prefix + "text=A%0Ab\n", opened, prefix + "text=A%0Ab"},
      {at_limit, opened, at_limit},
      {at_limit + "a", refused, ""},
      {prefix + "text=a\tb", refused, ""},
      {prefix + "text=a\u0085b", refused, ""},
      {"http://x.com/intent/tweet?text=a", refused, ""},
      {"https://x.com/intent/follow?x=1", refused, ""},
      {"https://x.com/intent/tweet", refused, ""},
      // Allowed by the post rule, yet no web address for the browser.
      {prefix + "text=a b", not_opened, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("open_card_post", {{"url", c.url}}), c.answer) << c.url.substr(0, 60);
    const auto got = taken();
    EXPECT_EQ(got, c.opened_as.empty() ? std::vector<std::string>{} : std::vector<std::string>{"open " + c.opened_as})
        << c.url.substr(0, 60);
  }
}

TEST_F(CardCommands, AnEmptyHostAcceptsNothing) {
  record.sites = {"", ""};
  EXPECT_EQ(call("open_url", {{"url", "https://evil.test/"}}), refused);
  EXPECT_EQ(call("open_url", {{"url", "https:///"}}), refused);
  EXPECT_EQ(call("open_card_post", {{"url", "https:///intent/tweet?text=a"}}), refused);
  EXPECT_EQ(taken(), std::vector<std::string>{});
}

TEST_F(CardCommands, CardNumbersReadsTheSpansFileAndRefusesInTheUsersLanguage) {
  // Five seconds into 1970 this span has no length, so its three requests count while the hours
  // stay 0 and the day is far too old for a streak.
  write_bytes(config / "spans.json", R"([{"agent":"codex","startUnix":5,"endUnix":5,"tokens":null,"requests":3,"answerMs":[]}])");
  EXPECT_EQ(call("card_numbers", {{"period", "all"}, {"pet", "bit"}, {"look", "amber"}, {"offsetSecs", 0}}),
            R"(ok {"badge":null,"line1":"Bit fetched 3 answers in 0 hours.","line2":"Good dog. Best dog. Still hungry for tokens.",)"
            R"("look":"amber","numbers":{"agentHours":0.0,"agentShare":[],"novels":null,"requests":3,"streakDays":0,)"
            R"("tokens":null},"period":"all","pet":"bit","publish":false})");
  // The answer is English although the call asks for German: `lang` sets the language of the pet's
  // lines, while a refusal follows ui.json.
  EXPECT_EQ(call("card_numbers", {{"period", "day"}, {"pet", "bit"}, {"look", "amber"}, {"offsetSecs", 0}, {"lang", "de"}}),
            "error That period isn't available.");
  EXPECT_EQ(call("card_numbers", {{"period", "all"}, {"pet", "bit"}, {"look", "amber"}, {"offsetSecs", 1.5}}),
            "error invalid args `offsetSecs` for command `card_numbers`: invalid type: floating point `1.5`, expected i32");
  write_bytes(config / "ui.json", R"({"general":{"language":"de"}})");
  // The offset is one second past max_offset_secs. The German text shows that the changed ui.json
  // takes effect without a restart.
  EXPECT_EQ(call("card_numbers", {{"period", "week"}, {"pet", "bit"}, {"look", "amber"}, {"offsetSecs", 64801}}),
            "error Diese Zeitzone ist nicht verfügbar.");
}

TEST_F(CardCommands, SaveCardPngAnswersThePathOrTheOneRefusal) {
  const std::string tiny = "data:image/png;base64,iVBORw0KGgoAAAAAAAAAAAAAAAAAAAAA";
  EXPECT_EQ(call("save_card_png", {{"format", "story"}, {"pngBase64", tiny}}),
            "ok " + nlohmann::json((config / "cards" / "tam-boa-story.png").string()).dump());
  EXPECT_EQ(read_bytes(config / "cards" / "tam-boa-story.png").size(), 24u);
  // Format names are matched with their case. This refusal and the one for a missing configuration
  // folder share one text.
  EXPECT_EQ(call("save_card_png", {{"format", "Story"}, {"pngBase64", tiny}}), "error That card could not be saved.");
  record.config_dir = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(call("save_card_png", {{"format", "story"}, {"pngBase64", tiny}}), "error That card could not be saved.");
}

TEST_F(CardCommands, OpenCardShowsTheCardWindowWhenThereIsOne) {
  EXPECT_EQ(call("open_card", nlohmann::json::object()), opened);
  EXPECT_EQ(taken(), std::vector<std::string>{"show card"});
  // With the seam empty the command still answers ok and simply does nothing.
  record.show_window = nullptr;
  EXPECT_EQ(call("open_card", nlohmann::json::object()), opened);
  EXPECT_EQ(taken(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tamboa::card
