// The program's road wired to the window shell: page calls of the road's
// commands through the router, events and window questions crossing to the
// main thread, the page-ready show, and a dead web process as the page's
// stop.
#include "desktop/native/cards/agent_watch.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app/dorvel_summon.hpp"
#include "desktop/native/app/road_wiring.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "tests/support/run_task.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>

namespace tamboa::app {
namespace {

class RoadWiring : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_road(*app);
    made = app->road;
    // The handlers keep a copy of the handle: again, now with the road.
    install_shell_handlers(*app);
  }
  void TearDown() override {
    // The program keeps its road for good; a test lets it go.
    delete &made->seams;
    delete made;
    app->road = nullptr;
    AppFixture::TearDown();
  }

  Road* made = nullptr;

  // A page's call from window `label`: "ok <json>" or "error <json>".
  std::string call(const std::string& label, std::string_view cmd, std::string_view args = "{}") {
    const std::size_t before = windows.replies().size();
    const std::string text = R"({"id":7,"cmd":")" + std::string(cmd) + R"(","args":)" + std::string(args) + "}";
    EXPECT_TRUE(page_posts(label, text));
    if (!pump_until([&] { return windows.replies().size() > before; })) return "(no reply)";
    const auto reply = windows.replies().back();
    return (reply.ok ? "ok " : "error ") + reply.value_json;
  }

  // Runs `ask` off the main thread while the main thread serves the loop.
  template <class F>
  auto off_main(F ask) {
    auto answer = std::async(std::launch::async, ask);
    EXPECT_TRUE(pump_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
  }
};

TEST_F(RoadWiring, PageCallsOfTheRoadsCommandsReachTheRoad) {
  ASSERT_NE(app->road, nullptr);
  EXPECT_EQ(call("dorvel", "current_cards"), "ok []");
  EXPECT_EQ(call("dorvel", "current_sessions"), "ok []");
  EXPECT_EQ(call("dorvel", "dorvel_log", R"({"line":"hello"})"), "ok null");
  // The router reads the arguments before the road's body runs.
  EXPECT_EQ(call("dorvel", "mark_card_painted"),
            "error \"invalid args `id` for command `mark_card_painted`: command mark_card_painted missing required "
            "key id\"");
  EXPECT_EQ(call("dorvel", "decide", R"({"id":"req_x","choice":"allow","message":4})"),
            "error \"invalid args `message` for command `decide`: invalid type: integer `4`, expected a string\"");
  // No bridge runs yet: the road's own answer comes back.
  EXPECT_EQ(call("dorvel", "dorvel_ready"), "error " + nlohmann::json(i18n::tr("err.notReady")).dump());
}

TEST_F(RoadWiring, WithoutTheRoadACommandFailsInsteadOfHanging) {
  app->road = nullptr;
  install_shell_handlers(*app);
  EXPECT_EQ(call("dorvel", "current_cards"), "error \"command current_cards failed: the program's road is not made\"");
  EXPECT_EQ(call("dorvel", "dorvel_log", R"({"line":"x"})"),
            "error \"command dorvel_log failed: the program's road is not made\"");
}

TEST_F(RoadWiring, WindowQuestionsAndEventsCrossToTheMainThread) {
  Road& road = *app->road;
  EXPECT_TRUE(off_main([&] { return window_exists(road, "dorvel"); }));
  EXPECT_FALSE(off_main([&] { return window_exists(road, "dorvel-2"); }));
  const auto sent = off_main([&] { return emit_through(road, "dorvel", "sessions", "[1]"); });
  EXPECT_EQ(sent, std::nullopt);
  loop.run_pending();
  const auto events = windows.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().label, "dorvel");
  EXPECT_EQ(events.back().event, "sessions");
  EXPECT_EQ(events.back().payload_json, "[1]");
}

TEST_F(RoadWiring, AReadyPageShowsItsWindowWhenAShowIsPending) {
  state.window_marks.unmark_page_ready("settings");
  state.window_marks.set_show_pending("settings", true);
  ASSERT_EQ(windows.is_visible("settings"), false);
  EXPECT_EQ(call("settings", "page_ready", R"({"page":"settings"})"), "ok null");
  EXPECT_TRUE(pump_until([&] { return windows.is_visible("settings") == std::optional<bool>(true); }));
  EXPECT_TRUE(state.window_marks.is_page_ready("settings"));
}

TEST_F(RoadWiring, ADeadDorvelWebProcessIsThePagesStop) {
  dorvel.record.page_live.store(true);
  windows.web_process_dies("dorvel");
  EXPECT_TRUE(pump_until([&] { return !dorvel.record.page_live.load(); }));
}

TEST_F(RoadWiring, TheProcessScanHandsTheBridgeTheRunningNames) {
  const auto bridge = bridge_in_slot();
  spawn_task(*app, sessions::agent_watch_task(*made, {std::chrono::milliseconds(1)}));
  EXPECT_TRUE(tamboa::testing::eventually([&] {
    std::lock_guard held(bridge->process_names_mutex);
    return std::find(bridge->process_names.begin(), bridge->process_names.end(), "app_tests") !=
           bridge->process_names.end();
  }));
}

// The summon and the page's heartbeat read one hidden time: hidden by the
// toggle, the road counts the window hidden until it is shown again.
TEST_F(RoadWiring, TheSummonsHiddenTimeIsTheOneThePageLifecycleReads) {
  dorvel.record.revealed.store(true);
  windows.show("dorvel");
  windows::summon_dorvel(*app);
  ASSERT_EQ(windows.is_visible("dorvel"), false);
  EXPECT_TRUE(app->road->dorvel.hidden_at(4'000'000'000)) << "hidden until shown, whatever the time";
  windows::summon_dorvel(*app);
  ASSERT_EQ(windows.is_visible("dorvel"), true);
  EXPECT_FALSE(app->road->dorvel.hidden_at(0));
}

// Shown again by the summon while a self-test is paused, the page still
// does not count as live: the pause's waiting hooks keep falling back.
TEST_F(RoadWiring, TheSummonLeavesThePageOutWhileASelftestIsPaused) {
  const auto bridge = bridge_in_slot();
  dorvel.record.revealed.store(true);
  windows.show("dorvel");
  windows::summon_dorvel(*app);
  ASSERT_EQ(windows.is_visible("dorvel"), false);
  state.selftest_paused.store(true);
  windows::summon_dorvel(*app);
  ASSERT_EQ(windows.is_visible("dorvel"), true);
  EXPECT_FALSE(tamboa::testing::eventually([&] { return bridge->page_alive.load(); }, std::chrono::milliseconds(500)))
      << "the summon made the page live during the pause";
  state.selftest_paused.store(false);
  windows::summon_dorvel(*app);
  windows::summon_dorvel(*app);
  EXPECT_TRUE(tamboa::testing::eventually([&] { return bridge->page_alive.load(); }));
}

TEST_F(RoadWiring, AnAnsweredCardIsQueuedWithTheDorvelWindowsSurface) {
  ::setenv("TAM_BOA_LOCAL_DATE", "2026-03-07", 1);
  std::filesystem::create_directories(config);
  tamboa::testing::write_bytes(config / "ui.json", R"({"style":"desk"})");
  made->seams.queue_answered("req_desk", 1700000000);
  tamboa::testing::write_bytes(config / "ui.json", R"({"style":"floating"})");
  made->seams.queue_answered("req_float", 1700000009);
  made->seams.queue_answered("req_never", 0);
  ::unsetenv("TAM_BOA_LOCAL_DATE");
  EXPECT_EQ(tamboa::testing::read_bytes(config / "pet-events.json"),
            R"({"events":[)"
            R"({"appearedAt":1700000000,"id":"answered-req_desk","localDate":"2026-03-07","requestId":"req_desk","surface":"desk","type":"answered"},)"
            R"({"appearedAt":1700000009,"id":"answered-req_float","localDate":"2026-03-07","requestId":"req_float","surface":"dorvel","type":"answered"})"
            R"(],"lastDay":"","sent":[]})");
}

}  // namespace
}  // namespace tamboa::app
