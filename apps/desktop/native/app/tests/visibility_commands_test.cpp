// The Dorvel page's visibility commands through the router: the panel's
// open flag, hiding for an hour (the bridge stops holding requests for the
// page), showing again and quitting from the menu.
#include "bridge/diag/log_writer.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/page_liveness.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"
#include "desktop/native/app/visibility_commands.hpp"
#include "desktop/native/cards/road.hpp"
#include "platform/clock.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "tests/support/run_task.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tamboa::app {
namespace {

// Each test starts with the main Dorvel window revealed and one mirror beside it, both shown, so a
// hide has two windows to act on. There is no live bridge unless the test asks for one.
class VisibilityCommands : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    dorvel.record.revealed.store(true);
    windows.show("dorvel");
    shell::WindowRecord mirror;
    mirror.label = "dorvel-2";
    ASSERT_EQ(windows.create_window(mirror), std::nullopt);
    windows.show("dorvel-2");
  }

  // Posts as the Dorvel page with a fresh id and waits for one more reply. The pending loop work
  // is run after that, so window changes queued by the command can take effect before the caller
  // looks. The result reads like "ok null" or "error " and the error's JSON.
  std::string call(const std::string& cmd, const std::string& args = "{}") {
    const std::size_t before = windows.replies().size();
    EXPECT_TRUE(windows.page_posts("dorvel", "{\"id\":" + std::to_string(++ids_) + ",\"cmd\":\"" + cmd +
                                                 "\",\"args\":" + args + "}"));
    if (!pump_until([&] { return windows.replies().size() > before; })) return "(no reply)";
    loop.run_pending();
    const auto reply = windows.replies().back();
    return std::string(reply.ok ? "ok " : "error ") + reply.value_json;
  }

  // Marks the page alive and runs that task to its end, so a later false in page_alive must come
  // from the command under test.
  std::shared_ptr<server::BridgeState> live_bridge() {
    auto bridge = bridge_in_slot();
    runtime_test::run_task(runtime.executor(), server::set_page_alive(*bridge, true));
    return bridge;
  }

  // A window that is missing or cannot say counts as not visible.
  bool visible(const char* label) { return windows.is_visible(label) == std::optional<bool>(true); }

  std::uint64_t ids_ = 0;
};

TEST_F(VisibilityCommands, TheOpenFlagFollowsThePageAndABadArgumentChangesNothing) {
  EXPECT_EQ(call("set_dorvel_open", R"({"open":true})"), "ok null");
  EXPECT_TRUE(dorvel.record.open.load());
  // Finding the prefix at position 0 checks only that the call failed and leaves the wording open.
  // The flag was set to true just before, so a refused call that cleared it would show.
  EXPECT_EQ(call("set_dorvel_open", R"({"open":"yes"})").rfind("error ", 0), 0u);
  EXPECT_EQ(call("set_dorvel_open", "{}").rfind("error ", 0), 0u);
  EXPECT_TRUE(dorvel.record.open.load());
  EXPECT_EQ(call("set_dorvel_open", R"({"open":false})"), "ok null");
  EXPECT_FALSE(dorvel.record.open.load());
}

TEST_F(VisibilityCommands, HidingForAnHourHidesEveryDorvelWindowAndStopsHoldingRequests) {
  const auto bridge = live_bridge();
  const std::uint64_t before = platform::unix_seconds();
  EXPECT_EQ(call("hide_dorvel_for_hour"), "ok null");
  const std::uint64_t until = dorvel.record.hidden_until.load();
  EXPECT_GE(until, before + 3600);
  // The clock is read on both sides of the call, so a second passing in between does no harm. With
  // 1000 before and 1001 after, both 4600 and 4601 are accepted.
  EXPECT_LE(until, platform::unix_seconds() + 3600);
  EXPECT_FALSE(bridge->page_alive.load());
  EXPECT_TRUE(pump_until([&] { return !visible("dorvel") && !visible("dorvel-2"); }));

  EXPECT_EQ(call("show_dorvel_again"), "ok null");
  // Zero means that no hiding is in force.
  EXPECT_EQ(dorvel.record.hidden_until.load(), 0u);
  EXPECT_TRUE(pump_until([&] { return visible("dorvel"); }));
  EXPECT_FALSE(visible("dorvel-2")) << "the mirrors come back with their own placement";
  EXPECT_TRUE(bridge->page_alive.load());
  // Shown and raised, never focused.
  for (const auto& line : screen.log()) EXPECT_EQ(line.rfind("focus", 0), std::string::npos) << line;
}

TEST_F(VisibilityCommands, WithoutABridgeHideAndShowStillMoveTheWindow) {
  EXPECT_EQ(call("hide_dorvel_for_hour"), "ok null");
  EXPECT_TRUE(pump_until([&] { return !visible("dorvel"); }));
  // Without a bridge there is no page_alive to look at, so the record itself has to say that the
  // window is hidden now.
  EXPECT_TRUE(dorvel.record.hidden_at(platform::unix_seconds()));
  EXPECT_EQ(call("show_dorvel_again"), "ok null");
  EXPECT_TRUE(pump_until([&] { return visible("dorvel"); }));
}

TEST_F(VisibilityCommands, ShowingAgainDuringASelftestPauseLeavesThePageOut) {
  const auto bridge = live_bridge();
  EXPECT_EQ(call("hide_dorvel_for_hour"), "ok null");
  ASSERT_FALSE(bridge->page_alive.load());
  // The pause is set after the hide, so showing again meets a page that is already out. The window
  // comes back, but the page must not be marked alive while the pause lasts.
  state.selftest_paused.store(true);
  EXPECT_EQ(call("show_dorvel_again"), "ok null");
  EXPECT_TRUE(pump_until([&] { return visible("dorvel"); }));
  EXPECT_FALSE(bridge->page_alive.load());
}

TEST_F(VisibilityCommands, QuitRecordsTheMenuQuitAndEndsTheLoopWithZero) {
  EXPECT_EQ(call("quit_app"), "ok null");
  // The quit was asked for inside call, before the loop is run here; run still returns, and with
  // the code that was asked for.
  EXPECT_EQ(loop.run(), 0);
  // Log lines may still be waiting to be written, so they are flushed before the file is read.
  diag::flush_logs();
  std::ifstream in(config / "logs" / "dorvel.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("exit reason=menu-quit"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace tamboa::app
