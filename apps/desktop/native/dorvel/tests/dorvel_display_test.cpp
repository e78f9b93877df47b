// A real Dorvel window through the GTK shell under an X display of its own
// (Xvfb and openbox) split into two RandR monitors, read back with xwininfo
// and xprop and clicked with xdotool, through the probe program.
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_display.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamboa::place {
namespace {

class DorvelDisplay : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_TRUE(display.ok());
    // Two monitors side by side on the 1280 × 800 screen, the right one primary.
    ASSERT_EQ(tool({"/usr/bin/xrandr", "--setmonitor", "LEFT", "640/170x800/225+0+0", "none"}).exit_code, 0);
    ASSERT_EQ(tool({"/usr/bin/xrandr", "--setmonitor", "*RIGHT", "640/170x800/225+640+0", "none"}).exit_code, 0);
  }

  testing::ChildResult tool(std::vector<std::string> argv) {
    testing::ChildSpec spec;
    spec.argv = std::move(argv);
    spec.env = {{"DISPLAY", display.display()}, {"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}};
    return testing::run_child(spec);
  }

  // The probe's output; a failed run fails the test.
  std::string probe(const std::string& scenario) {
    testing::ChildSpec spec;
    spec.argv = {DORVEL_WINDOW_PROBE, scenario};
    spec.env = {{"DISPLAY", display.display()},
                {"PATH", "/usr/bin:/bin"},
                {"HOME", home.string()},
                {"TAM_BOA_CONFIG_DIR", config.string()},
                {"XDG_RUNTIME_DIR", home.string()},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    spec.limit = std::chrono::seconds(60);
    const auto result = testing::run_child(spec);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    return result.out;
  }

  testing::TestDisplay display;
};

bool has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

TEST_F(DorvelDisplay, DisplayScreensListsBothMonitorsWithTheirLabels) {
  const std::string out = probe("screens");
  // Keys in name order, as the page gets every command's answer.
  EXPECT_TRUE(has(out, "screens [{\"height\":800,\"id\":\"LEFT\",\"label\":\"LEFT \u00b7 640\u00d7800\",\"primary\":false,"
                       "\"width\":640},{\"height\":800,\"id\":\"RIGHT\",\"label\":\"RIGHT \u00b7 640\u00d7800\","
                       "\"primary\":true,\"width\":640}]") ||
              has(out, "screens [{\"height\":800,\"id\":\"RIGHT\",\"label\":\"RIGHT \u00b7 640\u00d7800\","
                       "\"primary\":true,\"width\":640},{\"height\":800,\"id\":\"LEFT\",\"label\":\"LEFT \u00b7 "
                       "640\u00d7800\",\"primary\":false,\"width\":640}]"))
      << out;
}

TEST_F(DorvelDisplay, TheBoundsCommandAnswersOnceTheWindowHasTheSize) {
  const std::string out = probe("bounds");
  // Attached to the top of the primary (right) monitor, centred on it.
  EXPECT_TRUE(has(out, "start x=796 y=0 w=328 h=40")) << out;
  EXPECT_TRUE(has(out, "answered x=710 y=0 w=500 h=120")) << out;
  // GTK's own idea of the window follows: the attributes applied again later
  // keep the new size.
  EXPECT_TRUE(has(out, "settled x=710 y=0 w=500 h=120")) << out;
}

TEST_F(DorvelDisplay, SetBoundsFromAWorkerStopsWaitingForABusyMainThread) {
  const std::string out = probe("blocked");
  // The main thread is held busy; the caller gives up at its 100 ms limit
  // while it still is, and the move lands once the main thread is back.
  EXPECT_TRUE(has(out, "main-busy 1")) << out;
  EXPECT_TRUE(has(out, "returned x=796 y=0 w=328 h=40")) << out;
  EXPECT_TRUE(has(out, "later x=50 y=60 w=328 h=40")) << out;
  const auto at = out.find("returned-ms ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_GE(std::stol(out.substr(at + 12)), 100) << out;
}

TEST_F(DorvelDisplay, ClicksOutsideTheHitRectanglesReachTheWindowBelow) {
  const std::string out = probe("clicks");
  EXPECT_TRUE(has(out, "set_hit_rects ok=1")) << out;
  EXPECT_TRUE(has(out, "outside below=1 dorvel=0")) << out;
  EXPECT_TRUE(has(out, "inside below=1 dorvel=1")) << out;
  EXPECT_TRUE(has(out, "through free=1 held=0 after=1")) << out;
}

// A card that wants typing takes the keyboard only once the person clicks
// into it.
TEST_F(DorvelDisplay, TheWindowStaysAboveOutOfTheTaskBarAndTakesTheKeyboardOnlyWhenGiven) {
  const std::string out = probe("attributes");
  EXPECT_TRUE(has(out, "_NET_WM_STATE_ABOVE")) << out;
  EXPECT_TRUE(has(out, "_NET_WM_STATE_SKIP_TASKBAR")) << out;
  EXPECT_TRUE(has(out, "override yes")) << out;
  const auto typing = out.find("typing-xprop");
  const auto given = out.find("given-xprop");
  ASSERT_NE(typing, std::string::npos) << out;
  ASSERT_NE(given, std::string::npos) << out;
  EXPECT_TRUE(has(out.substr(0, typing), "Client accepts input or input focus: False")) << out;
  EXPECT_TRUE(has(out.substr(typing, given - typing), "Client accepts input or input focus: False")) << out;
  EXPECT_TRUE(has(out.substr(given), "Client accepts input or input focus: True")) << out;
  const auto xid = out.find("xid ");
  ASSERT_NE(xid, std::string::npos);
  const std::string id = out.substr(xid + 4, out.find('\n', xid) - xid - 4);
  EXPECT_TRUE(has(out, "focus " + id + "\n")) << out;
}

}  // namespace
}  // namespace tamboa::place
