#include "desktop/native/app/window_helpers.hpp"

#include "desktop/native/app/dorvel_summon.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"
#include "desktop/native/app/window_records.hpp"
#include "desktop/native/app_config/app_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tamboa::windows {
namespace {

class WindowHelpers : public app::app_test::AppFixture {};

// Two tables hold a window's size: the declaration and the size it is shown
// at. They agree for every secondary window, and name no other.
TEST(WindowDefaults, EachSecondaryWindowShowsAtItsDeclaredSize) {
  const app_config::AppConfig config = app_config::build({}, {});
  EXPECT_EQ(default_sizes.size(), secondary_windows.size());
  for (std::string_view label : secondary_windows) {
    SCOPED_TRACE(label);
    const auto size = default_size_of(label);
    ASSERT_TRUE(size.has_value());
    const auto spec = std::find_if(config.windows.begin(), config.windows.end(),
                                   [&](const app_config::WindowSpec& w) { return w.label == label; });
    ASSERT_NE(spec, config.windows.end());
    EXPECT_EQ(size->width, spec->width);
    EXPECT_EQ(size->height, spec->height);
  }
}

// Each group is a web process of its own: every declared window, the
// Dorvel window among them, lands in the same one.
TEST(WindowDefaults, EveryWindowSharesOneWebProcess) {
  const app_config::AppConfig config = app_config::build({}, {});
  ASSERT_GT(config.windows.size(), 1u);
  const std::string group = app::window_record(config.windows.front(), {}, {}).web_process_group;
  EXPECT_FALSE(group.empty());
  for (const app_config::WindowSpec& spec : config.windows) {
    SCOPED_TRACE(spec.label);
    EXPECT_EQ(app::window_record(spec, {}, {}).web_process_group, group);
  }
}

// The Dorvel, settings and connect pages load at start (the start-up
// checks wait for the last two); another secondary window's page loads on
// its first show or reload, once, and a later show or reload does not load
// it anew from scratch.
TEST_F(WindowHelpers, ASecondaryPageLoadsOnItsWindowsFirstShowOrReload) {
  EXPECT_EQ(windows.current_url("dorvel"), std::optional<std::string>("tamboa://app/"));
  EXPECT_EQ(windows.current_url("settings"), std::optional<std::string>("tamboa://app/settings"));
  EXPECT_EQ(windows.current_url("connect"), std::optional<std::string>("tamboa://app/connect"));
  for (std::string_view label : {"onboard", "sounds", "card"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(windows.current_url(label), std::optional<std::string>(""));
  }
  const auto loads = [&](std::string_view label) {
    const auto log = windows.log();
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.starts_with("load " + std::string(label) + " "); });
  };
  show_window(*app, "card");
  EXPECT_TRUE(logged("load card tamboa://app/card"));
  windows.hide("card");
  show_window(*app, "card");
  reload_page(*app, "card");
  EXPECT_EQ(loads("card"), 1);
  EXPECT_TRUE(logged("reload card"));

  reload_page(*app, "sounds");
  EXPECT_TRUE(logged("load sounds tamboa://app/sounds"));
  EXPECT_FALSE(logged("reload sounds"));
  show_window(*app, "settings");
  EXPECT_EQ(loads("settings") + loads("connect") + loads("onboard") + loads("dorvel"), 0);
}

TEST_F(WindowHelpers, AWindowWhosePageHasNotLoadedShowsWhenItLoadsAtItsSizeCentred) {
  show_window(*app, "card");
  EXPECT_TRUE(state.window_marks.is_show_pending("card"));
  EXPECT_EQ(windows.is_visible("card"), false);
  windows.page_loads("card", shell::PageLoadKind::started);
  EXPECT_EQ(windows.is_visible("card"), false);

  windows.page_loads("card");
  EXPECT_TRUE(state.window_marks.is_page_ready("card"));
  EXPECT_EQ(windows.is_visible("card"), true);
  // 1280 × 900 in a 1920 × 1040 work area; the title bar goes.
  EXPECT_TRUE(logged("move card 320 70"));
  EXPECT_TRUE(logged("decorated off card"));
  EXPECT_FALSE(logged("resize card 1280 900"));
}

TEST_F(WindowHelpers, AWindowWhosePageNeverLoadsShowsAfterTheReshowDelay) {
  show_window(*app, "sounds");
  EXPECT_EQ(windows.is_visible("sounds"), false);
  EXPECT_TRUE(pump_until([&] { return windows.is_visible("sounds") == std::optional<bool>(true); }));
  EXPECT_TRUE(logged("move sounds 410 140"));
}

TEST_F(WindowHelpers, TheReshowLeavesAWindowThatIsNoLongerWanted) {
  show_window(*app, "connect");
  state.window_marks.set_show_pending("connect", false);
  // Long enough for several re-show delays.
  EXPECT_FALSE(pump_until([&] { return windows.is_visible("connect") == std::optional<bool>(true); },
                          std::chrono::milliseconds(200)));
}

// Every page lives in one web process, so its end reaches each window.
TEST_F(WindowHelpers, APageThatDiedWithItsWebProcessLoadsAgainOnlyWhenItsWindowIsShown) {
  windows.show("settings");
  windows.page_loads("connect");
  windows.clear_log();
  for (std::string_view label : {"dorvel", "settings", "connect", "sounds"}) windows.web_process_dies(label);
  const auto reloads = [&] {
    std::vector<std::string> out;
    for (const auto& line : windows.log()) {
      if (line.starts_with("reload ")) out.push_back(line);
    }
    return out;
  };
  // The shown one at once, the hidden ones not yet.
  EXPECT_EQ(reloads(), std::vector<std::string>{"reload settings"});
  EXPECT_FALSE(state.window_marks.is_page_ready("connect"));

  show_window(*app, "connect");
  show_window(*app, "connect");
  EXPECT_EQ(reloads(), (std::vector<std::string>{"reload settings", "reload connect"}));
  // It shows once the page is back, as at its first show.
  EXPECT_EQ(windows.is_visible("connect"), false);
  windows.page_loads("connect");
  EXPECT_EQ(windows.is_visible("connect"), true);
}

TEST_F(WindowHelpers, AVisibleWindowIsRaisedWithoutResizingOrCentring) {
  windows.show("settings");
  windows.minimize("settings");
  windows.clear_log();
  show_window(*app, "settings");
  const auto w = windows.window("settings");
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->minimized);
  EXPECT_TRUE(w->focused);
  for (const auto& line : windows.log()) {
    EXPECT_FALSE(line.starts_with("move ") || line.starts_with("resize ")) << line;
  }
  // The settings window draws its own title bar; it stays resizable above its minimum.
  EXPECT_TRUE(logged("resizable on settings"));
  EXPECT_TRUE(logged("min_size settings 900 620"));
}

TEST_F(WindowHelpers, AWindowOfNoSizeGetsItsDefaultAndAWindowLargerThanTheWorkAreaStartsAtItsCorner) {
  windows.change("onboard", [](auto& w) { w.geometry.outer.width = w.geometry.outer.height = 0; });
  default_size(*app, "onboard");
  EXPECT_TRUE(logged("resize onboard 1000 720"));
  EXPECT_TRUE(logged("move onboard 460 160"));

  windows.change("card", [](auto& w) { w.geometry.outer = {5000, 5000, 2500, 1500}; });
  default_size(*app, "card");
  EXPECT_TRUE(logged("move card 0 0"));

  // No default for a Dorvel window.
  windows.change("dorvel", [](auto& w) { w.geometry.outer.width = 0; });
  windows.clear_log();
  default_size(*app, "dorvel");
  EXPECT_TRUE(windows.log().empty());
}

TEST_F(WindowHelpers, ClosingASecondaryWindowOnlyHidesIt) {
  for (std::string_view label : secondary_windows) {
    windows.show(label);
    EXPECT_TRUE(windows.user_closes(label)) << label;
    EXPECT_TRUE(windows.exists(label)) << label;
    EXPECT_EQ(windows.is_visible(label), false) << label;
  }
  EXPECT_FALSE(windows.user_closes("dorvel"));
}

TEST_F(WindowHelpers, HidingSecondaryWindowsLeavesTheWantedOnesAndThoseThatCannotSay) {
  for (std::string_view label : secondary_windows) windows.show(label);
  state.window_marks.set_show_pending("settings", true);
  windows.change("card", [](auto& w) { w.visibility_fails = true; });
  hide_secondary_windows(*app);
  EXPECT_EQ(windows.is_visible("connect"), false);
  EXPECT_EQ(windows.is_visible("settings"), true);
  EXPECT_EQ(windows.is_visible("onboard"), false);
  EXPECT_EQ(windows.is_visible("sounds"), false);
  EXPECT_TRUE(windows.window("card")->visible);
}

TEST_F(WindowHelpers, SetupIsFinishedOnlyWhenUiJsonSaysSo) {
  struct Case {
    const char* text;  // nullptr: no file
    bool finished;
  };
  const Case cases[] = {
      {nullptr, false},
      {R"({"setupFinished":true})", true},
      {R"({"setupFinished":false})", false},
      {R"({"setupFinished":"true"})", false},
      {R"({"other":true})", false},
      {R"([{"setupFinished":true}])", false},
      {"{broken", false},
  };
  std::filesystem::create_directories(config);
  for (const Case& c : cases) {
    std::filesystem::remove(config / "ui.json");
    if (c.text) tamboa::testing::write_bytes(config / "ui.json", c.text);
    EXPECT_EQ(setup_finished(config), c.finished) << (c.text ? c.text : "no file");
  }
}

TEST_F(WindowHelpers, OnboardingAfterSetupReloadsAndShowsOnceTheReloadFinished) {
  std::filesystem::create_directories(config);
  tamboa::testing::write_bytes(config / "ui.json", R"({"setupFinished":true})");
  // Shown before, so its page loaded.
  reload_page(*app, "onboard");
  windows.page_loads("onboard");
  ASSERT_TRUE(state.window_marks.is_page_ready("onboard"));
  open_onboard(*app);
  EXPECT_TRUE(logged("reload onboard"));
  EXPECT_FALSE(state.window_marks.is_page_ready("onboard"));
  EXPECT_EQ(windows.is_visible("onboard"), false);
  windows.page_loads("onboard");
  EXPECT_EQ(windows.is_visible("onboard"), true);
  // Onboarding keeps its own title bar.
  EXPECT_FALSE(logged("decorated off onboard"));
}

TEST_F(WindowHelpers, SummoningTogglesTheDorvelWindow) {
  dorvel.record.revealed.store(true);
  windows.show("dorvel");
  summon_dorvel(*app);
  EXPECT_EQ(windows.is_visible("dorvel"), false);
  EXPECT_EQ(dorvel.record.hidden_until.load(), UINT64_MAX);
  summon_dorvel(*app);
  EXPECT_EQ(windows.is_visible("dorvel"), true);
  EXPECT_EQ(dorvel.record.hidden_until.load(), 0u);
  EXPECT_TRUE(logged("move dorvel 796 0"));

  // The tray's action on a visible Dorvel window only tidies.
  windows.show("connect");
  show_dorvel_if_hidden(*app);
  EXPECT_EQ(windows.is_visible("dorvel"), true);
  EXPECT_EQ(windows.is_visible("connect"), false);
}

}  // namespace
}  // namespace tamboa::windows
