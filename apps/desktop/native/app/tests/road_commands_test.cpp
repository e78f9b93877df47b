#include "desktop/native/app/road/road_commands.hpp"
#include "desktop/native/app/road/card_tables.hpp"

#include <nlohmann/json.hpp>

#include "road_fixture.hpp"

namespace tamboa::app::testing {
namespace {

class RoadCommands : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    open_live_page();
  }
  CommandResult call(std::string_view name, nlohmann::json args, std::string window = "dorvel") {
    const auto* row = road_command(name);
    EXPECT_TRUE(row) << name;
    if (!row) return CommandResult::failure("no such command");
    if (row->mode == RunMode::main_thread) return row->run_on_main(road, args, window);
    return run(row->run_as_task(road, std::move(args), std::move(window)));
  }
};

TEST_F(RoadCommands, TheTableNamesEveryCommandOnceWithItsRunMode) {
  const std::pair<std::string_view, RunMode> expected[] = {
      {"current_cards", RunMode::task},     {"mark_card_painted", RunMode::main_thread},
      {"decide", RunMode::task},            {"answer_question", RunMode::task},
      {"current_sessions", RunMode::task},  {"page_ready", RunMode::task},
      {"dorvel_ready", RunMode::task},      {"dorvel_heartbeat", RunMode::task},
      {"dorvel_page_stopped", RunMode::task}, {"dorvel_log", RunMode::main_thread},
  };
  ASSERT_EQ(road_commands().size(), std::size(expected));
  for (const auto& [name, mode] : expected) {
    const auto* row = road_command(name);
    ASSERT_TRUE(row) << name;
    EXPECT_EQ(row->mode, mode) << name;
    EXPECT_EQ(row->run_on_main != nullptr, mode == RunMode::main_thread) << name;
    EXPECT_EQ(row->run_as_task != nullptr, mode == RunMode::task) << name;
  }
  EXPECT_EQ(road_command("jump_to_session"), nullptr);
}

TEST_F(RoadCommands, ArgumentsAreCheckedBeforeAnythingRuns) {
  auto route = add_waiting("req_args");
  struct Case {
    const char* command;
    nlohmann::json args;
    std::string key;
    std::string reason;  // empty: the key is missing
  };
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
    const std::string reason =
        c.reason.empty() ? "command " + std::string(c.command) + " missing required key " + c.key : c.reason;
    EXPECT_EQ(result.error, "invalid args `" + c.key + "` for command `" + c.command + "`: " + reason)
        << c.command << " " << c.args.dump();
  }
  EXPECT_FALSE(route.try_take());
}

// The page's buttons on a painted card are what the shortcuts may press.
TEST_F(RoadCommands, APaintedCardKeepsTheChoicesThePageOffersOnIt) {
  EXPECT_EQ(call("mark_card_painted", {{"id", "req_status"}, {"choices", {"deny"}}}).json, "null");
  const nlohmann::json every = {"allow", "allow_session", "deny"};
  EXPECT_EQ(call("mark_card_painted", {{"id", "req_full"}, {"choices", every}}).json, "null");
  EXPECT_EQ(call("mark_card_painted", {{"id", "req_bare"}}).json, "null");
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
}  // namespace tamboa::app::testing
