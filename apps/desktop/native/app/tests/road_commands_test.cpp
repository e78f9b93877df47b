/*
 * Runs the road's command rows directly, without a router, on a road whose bridge is in its slot
 * and counts the Dorvel page live. A test names a command; the helper finds its row, runs the body
 * that fits the row's mode and folds the answer into an error text or the JSON text of the value.
 * Decisions are watched from the other end: an entry waiting on the bridge gives a receiver, which
 * holds nothing until a command settles the entry. The window label sent with a call decides too,
 * since mirrors are refused what the main window may do.
 */
#include "desktop/native/cards/road_commands.hpp"
#include "desktop/native/cards/card_tables.hpp"

#include <nlohmann/json.hpp>

#include "road_fixture.hpp"

namespace tamboa::app::app_test {
namespace {

class RoadCommands : public RoadTest {
 protected:
  // The base goes first: it starts the runtime and makes the bridge that open_live_page then puts
  // into the slot and marks alive.
  void SetUp() override {
    RoadTest::SetUp();
    open_live_page();
  }
  struct Result {
    std::optional<std::string> error;
    std::string json;  // the answer's value as the page reads it
  };
  Result call(std::string_view name, nlohmann::json args, std::string window = "dorvel") {
    const ipc::Command<Road>* row = nullptr;
    // The search runs on past a match, so of two rows with one name the last would win; the table
    // test below rules such a pair out.
    for (const auto& r : road_commands()) {
      if (r.name == name) row = &r;
    }
    EXPECT_TRUE(row) << name;
    if (!row) return {"no such command", {}};
    ipc::Request request{std::string(name), std::move(args), std::move(window)};
    // A main row answers on the calling thread. A task row only gives a coroutine, which run
    // drives on the executor to its end, so the local request outlives it.
    const ipc::Answer answer = row->mode == ipc::RunMode::main ? row->main(road, request) : run(row->task(road, request));
    if (!answer.ok) return {answer.value.get<std::string>(), {}};
    return {std::nullopt, answer.value.dump()};
  }
};

TEST_F(RoadCommands, EachRowIsNamedOnceAndHasTheBodyOfItsMode) {
  const auto rows = road_commands();
  ASSERT_FALSE(rows.empty());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(std::string(rows[i].name));
    // Comparing the two truths checks both directions: a main row must have its main body, and a
    // task row must not.
    EXPECT_EQ(rows[i].main != nullptr, rows[i].mode == ipc::RunMode::main);
    EXPECT_EQ(rows[i].task != nullptr, rows[i].mode == ipc::RunMode::task);
    for (std::size_t k = i + 1; k < rows.size(); ++k) EXPECT_NE(rows[i].name, rows[k].name);
  }
}

TEST_F(RoadCommands, ArgumentsAreCheckedBeforeAnythingRuns) {
  auto route = add_waiting("req_args");
  struct Case {
    const char* command;
    nlohmann::json args;
    std::string key;
    std::string reason;  // empty: the key is missing
  };
  // An empty text counts as present, so those rows get as far as answers. There the list holds "a"
  // and 1, and the complaint names the 1. Null arguments read as a missing key.
  const std::vector<Case> cases = {
      {"decide", {{"choice", "allow"}}, "id", ""},
      {"decide", {{"id", 5}, {"choice", "allow"}}, "id", "invalid type: integer `5`, expected a string"},
      {"decide", {{"id", "req_args"}}, "choice", ""},
      {"decide", {{"id", "req_args"}, {"choice", "deny"}, {"message", 3}}, "message",
       "invalid type: integer `3`, expected a string"},
      {"answer_question", {{"id", "req_args"}}, "text", ""},
      {"answer_question", {{"id", "req_args"}, {"text", ""}, {"answers", {"a", 1}}}, "answers",
       "invalid type: integer `1`, expected a string"},
      {"answer_question", {{"id", "req_args"}, {"text", ""}, {"answers", "a"}}, "answers",
       "invalid type: string \"a\", expected a sequence"},
      {"mark_card_painted", nlohmann::json::object(), "id", ""},
      {"mark_card_painted", {{"id", "req_args"}, {"choices", "deny"}}, "choices",
       "invalid type: string \"deny\", expected a sequence"},
      {"page_ready", {{"page", false}}, "page", "invalid type: boolean `false`, expected a string"},
      {"dorvel_log", nullptr, "line", ""},
  };
  for (const auto& c : cases) {
    const auto result = call(c.command, c.args);
    // For the first row this gives "command decide missing required key id", which the check below
    // puts after "invalid args `id` for command `decide`: ".
    const std::string reason =
        c.reason.empty() ? "command " + std::string(c.command) + " missing required key " + c.key : c.reason;
    EXPECT_EQ(result.error, "invalid args `" + c.key + "` for command `" + c.command + "`: " + reason)
        << c.command << " " << c.args.dump();
  }
  // Several rejected calls named this entry's id, yet none of them settled it.
  EXPECT_FALSE(route.try_take());
}

// The page's buttons on a painted card are what the shortcuts may press.
TEST_F(RoadCommands, APaintedCardKeepsTheChoicesThePageOffersOnIt) {
  EXPECT_EQ(call("mark_card_painted", {{"id", "req_status"}, {"choices", {"deny"}}}).json, "null");
  const nlohmann::json every = {"allow", "allow_session", "deny"};
  EXPECT_EQ(call("mark_card_painted", {{"id", "req_full"}, {"choices", every}}).json, "null");
  EXPECT_EQ(call("mark_card_painted", {{"id", "req_bare"}}).json, "null");
  // A second painting does not widen the first: req_status was painted with deny alone, so allow
  // stays unoffered in the table below.
  EXPECT_EQ(call("mark_card_painted", {{"id", "req_status"}, {"choices", {"allow", "deny"}}}).json, "null");
  struct Case {
    const char* id;
    const char* choice;
    bool offered;
  };
  const Case cases[] = {
      {"req_status", "deny", true},  {"req_status", "allow", false},  {"req_status", "allow_session", false},
      {"req_full", "allow", true},   {"req_full", "deny", true},      {"req_full", "allow_session", true},
      {"req_bare", "deny", false},   {"req_bare", "allow", false},    {"req_unpainted", "deny", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(road.cards.page_offers(c.id, c.choice), c.offered) << c.id << " " << c.choice;
  }
}

TEST_F(RoadCommands, MirrorsShowButDoNotDecide) {
  auto route = add_waiting("req_mirror");
  for (const char* mirror : {"dorvel-2", "dorvel-8"}) {
    EXPECT_EQ(call("decide", {{"id", "req_mirror"}, {"choice", "allow"}}, mirror).error, "That choice isn't available.");
    EXPECT_EQ(call("answer_question", {{"id", "req_mirror"}, {"text", "x"}}, mirror).error,
              "That choice isn't available.");
  }
  EXPECT_FALSE(route.try_take());
  // A null message passes as no message, where the number 3 was rejected above. The entry is still
  // open after four refusals, so this call from the main window settles it.
  const auto decided = call("decide", {{"id", "req_mirror"}, {"choice", "allow"}, {"message", nullptr}});
  EXPECT_EQ(decided.error, std::nullopt);
  EXPECT_EQ(decided.json, "null");
  EXPECT_TRUE(route.try_take());
  EXPECT_FALSE(is_mirror_window("dorvel"));
  EXPECT_FALSE(is_mirror_window("dorvel-9"));
  EXPECT_TRUE(is_mirror_window("dorvel-5"));
}

TEST_F(RoadCommands, ListsAnswerTheirJsonText) {
  EXPECT_EQ(call("current_cards", nullptr).json, "[]");
  EXPECT_EQ(call("current_sessions", nullptr).json, "[]");
  EXPECT_EQ(call("dorvel_ready", nullptr).json, "null");
  EXPECT_EQ(call("dorvel_heartbeat", nullptr).json, "null");
  EXPECT_EQ(call("dorvel_page_stopped", nullptr).json, "null");
  EXPECT_EQ(call("dorvel_log", {{"line", "hello"}}).json, "null");
  EXPECT_EQ(call("mark_card_painted", {{"id", "req_cmd"}}).json, "null");
  EXPECT_EQ(call("page_ready", {{"page", "dorvel"}}).json, "null");
}

}  // namespace
}  // namespace tamboa::app::app_test
