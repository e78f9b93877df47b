// The pointer poll's key edges and the routing pass over the recording
// shell: which presses reach the Dorvel page as `dorvel-pointer`.
#include "desktop/native/dorvel/click_through.hpp"
#include "main_window.hpp"
#include "desktop/native/dorvel/pointer_route.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace tamboa::pointer {
namespace {

TEST(InputEdges, EachEdgeComesOnlyFromAChangeBetweenTwoPolls) {
  struct Case {
    const char* what;
    KeyStates before, now;
    bool clicked_between;
    InputEdges edges;
  };
  const Case cases[] = {
      {"nothing", {}, {}, false, {}},
      {"held at both polls", {true, true, true}, {true, true, true}, false, {}},
      {"left down", {}, {true, false, false}, false, {true, false, false, false, false, true}},
      {"left up", {true, false, false}, {}, false, {false, true, false, false, false, false}},
      {"a click between two polls", {}, {}, true, {false, false, true, false, false, false}},
      {"a press between, still held", {}, {true, false, false}, true, {true, false, false, false, false, true}},
      {"right down", {}, {false, true, false}, false, {false, false, false, true, false, true}},
      {"right up", {false, true, false}, {}, false, {}},
      {"esc down", {}, {false, false, true}, false, {false, false, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(input_edges(c.before, c.now, c.clicked_between), c.edges);
  }
}

TEST(PointerClick, UnderFourCssPixelsIsAClickAndTheBarIsCompact) {
  EXPECT_TRUE(is_click(Point{100, 100}, Point{103, 102}, 1));
  EXPECT_FALSE(is_click(Point{100, 100}, Point{104, 100}, 1));
  EXPECT_TRUE(is_click(Point{100, 100}, Point{106, 100}, 2)) << "3 CSS px at scale 2";
  EXPECT_TRUE(is_click(std::nullopt, Point{100, 100}, 1)) << "a quick click has no press point";
  EXPECT_FALSE(is_click(Point{std::numeric_limits<int>::min(), 0}, Point{std::numeric_limits<int>::max(), 0}, 1));
  EXPECT_TRUE(is_compact(40, false));
  EXPECT_FALSE(is_compact(41, false));
  EXPECT_TRUE(is_compact(180, true));
  EXPECT_FALSE(is_compact(181, true));
  EXPECT_FALSE(is_compact(0, false));
}

class PointerRoute : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_TRUE(place::testing_window::make_main_dorvel(windows));
    windows.show("dorvel");
    screen.set_displays(std::vector<shell::ScreenDisplay>{{"DP-1", {0, 0, 1920, 1080}, {}, 1}}, 0);
    d.record.placement_request.set({328, 40, 0, 0, false, false});
    ASSERT_TRUE(screen.place_above("dorvel", {100, 0, 328, 40}));
  }

  // The pointer goes from `before` to `now`; the events the pass sent.
  std::vector<std::string> pass(shell::PointerState before, shell::PointerState now) {
    const std::size_t seen = windows.events().size();
    screen.set_pointer(now);
    route_reading(d, press, before, now);
    std::vector<std::string> out;
    const auto all = windows.events();
    for (std::size_t i = seen; i < all.size(); ++i) {
      if (all[i].event == "dorvel-pointer") out.push_back(all[i].payload_json);
    }
    return out;
  }

  shell::FakeMainLoop loop;
  shell::FakeWindowShell windows;
  shell::FakeScreenShell screen{windows};
  place::DorvelShell d{loop, windows, screen, {}};
  std::optional<Point> press;
};

using Events = std::vector<std::string>;

TEST_F(PointerRoute, AClickOnTheCompactBarIsPrimaryARightPressSecondaryAndEscEsc) {
  EXPECT_EQ(pass({200, 20}, {200, 20, true}), Events{});
  EXPECT_EQ(pass({200, 20, true}, {201, 21}), Events{"\"primary\""});
  EXPECT_EQ(pass({200, 20}, {200, 20, false, true}), Events{"\"secondary\""});
  EXPECT_EQ(pass({200, 20}, {200, 20, false, false, true}), Events{"\"esc\""});
  EXPECT_EQ(pass({900, 500}, {900, 500, false, false, true}), Events{"\"esc\""}) << "Esc anywhere";
}

TEST_F(PointerRoute, APressOutsideIsOutsideAndADragOrATallWindowIsNoClick) {
  EXPECT_EQ(pass({900, 500}, {900, 500, true}), Events{"\"outside\""});
  EXPECT_EQ(pass({900, 500, true}, {900, 500}), Events{});
  // Pressed and released 10 px apart: the content was dragged.
  pass({200, 20}, {200, 20, true});
  EXPECT_EQ(pass({210, 20, true}, {210, 20}), Events{});
  // A card shows: the window is no compact bar.
  d.record.placement_request.set({328, 41, 0, 0, false, false});
  ASSERT_TRUE(screen.place_above("dorvel", {100, 0, 328, 41}));
  pass({200, 20}, {200, 20, true});
  EXPECT_EQ(pass({200, 20, true}, {200, 20}), Events{});
  // While the pointer drags the pet nothing is primary.
  d.record.placement_request.set({328, 40, 0, 0, false, false});
  ASSERT_TRUE(screen.place_above("dorvel", {100, 0, 328, 40}));
  d.record.pointer_active = true;
  pass({200, 20}, {200, 20, true});
  EXPECT_EQ(pass({200, 20, true}, {200, 20}), Events{});
}

// Pressed and let go between two polls: the polls saw the button up both
// times, the screen's press record tells the click.
TEST_F(PointerRoute, AQuickClickBetweenTwoPollsIsStillPrimary) {
  screen.set_pointer(shell::PointerState{200, 20});
  route_reading(d, press, shell::PointerState{200, 20}, shell::PointerState{200, 20}, false);
  EXPECT_TRUE(windows.events().empty());
  screen.quick_left_click();
  ASSERT_TRUE(screen.left_pressed_since());
  EXPECT_FALSE(screen.left_pressed_since()) << "each press is told once";
  route_reading(d, press, shell::PointerState{200, 20}, shell::PointerState{200, 20}, true);
  ASSERT_EQ(windows.events().size(), 1u);
  EXPECT_EQ(windows.events()[0].payload_json, "\"primary\"");
}

// While every Dorvel window is hidden the poll runs no pass for the pointer
// moving or for time passing; a button still runs one.
TEST_F(PointerRoute, WithEveryWindowHiddenOnlyAButtonRunsAPass) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  PollState state;
  screen.set_pointer(shell::PointerState{600, 20});
  ASSERT_TRUE(pass_wanted(d, state, t0));
  windows.hide("dorvel");
  EXPECT_FALSE(pass_wanted(d, state, t0 + 20ms)) << "hidden: nothing to route to";
  int passes = 0;
  for (int i = 1; i <= 200; ++i) {
    screen.set_pointer(shell::PointerState{600 + i, 20 + i % 7});
    passes += pass_wanted(d, state, t0 + 20ms + i * 20ms) ? 1 : 0;
  }
  EXPECT_EQ(passes, 0) << "200 moves over 4 s";
  screen.set_pointer(shell::PointerState{800, 20, true});
  EXPECT_TRUE(pass_wanted(d, state, t0 + 4100ms)) << "a press";
  windows.show("dorvel");
  EXPECT_TRUE(pass_wanted(d, state, t0 + 4120ms));
  EXPECT_TRUE(state.refresh) << "shown again";
  EXPECT_FALSE(pass_wanted(d, state, t0 + 4140ms));
  screen.set_pointer(shell::PointerState{810, 20, true});
  EXPECT_TRUE(pass_wanted(d, state, t0 + 4160ms));
  EXPECT_FALSE(state.refresh) << "the pointer moving alone";
  screen.set_focused(77);
  EXPECT_TRUE(pass_wanted(d, state, t0 + 4180ms));
  EXPECT_TRUE(state.refresh) << "another window took the focus";
}

std::size_t count_of(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

// A refresh pass puts the windows back on top without the focus and strips
// any frame; a window that still has a caption is stripped a second time.
TEST_F(PointerRoute, ARefreshPassKeepsTheWindowOnTopAndStripsACaptionAgain) {
  screen.set_pointer(shell::PointerState{900, 500});
  struct Case {
    const char* what;
    bool refresh, dragging, caption;
    std::size_t raises, strips;
  };
  const Case cases[] = {
      {"movement alone", false, false, false, 0, 0},
      {"refresh", true, false, false, 1, 1},
      {"refresh during a drag", true, true, false, 0, 0},
      {"refresh with a caption", true, false, true, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen.clear_log();
    windows.clear_log();
    d.record.pointer_active = c.dragging;
    screen.set_caption("dorvel", c.caption);
    PointerPass pass;
    pass.refresh = c.refresh;
    route_pointer(d, pass);
    EXPECT_EQ(count_of(screen.log(), "raise dorvel"), c.raises);
    EXPECT_EQ(count_of(windows.log(), "decorated off dorvel"), c.strips);
  }
}

// The open window stuck 10 px short of its requested height is placed again
// once it has stayed so for over 300 ms; a newer request stops the repair.
TEST_F(PointerRoute, TheOpenWindowOffItsHeightIsPlacedAgainAfter300Ms) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  screen.set_pointer(shell::PointerState{900, 500});
  d.record.revealed = true;
  d.record.open = true;
  d.record.bounds_generation = 1;
  d.record.last_bounds_request.set(dorvel::BoundsRequest{328, 200, 1, false});
  ASSERT_TRUE(screen.place_above("dorvel", {100, 0, 328, 190}));
  d.record.placement_request.set({328, 190, 0, 0, false, false});
  const auto at = [&](std::chrono::milliseconds ms) {
    route_pointer(d, PointerPass{}, t0 + ms);
    return d.record.placement_request.get().height;
  };
  EXPECT_EQ(at(0ms), 190) << "the clock starts";
  EXPECT_TRUE(d.record.height_mismatch_since.get().has_value());
  EXPECT_EQ(at(300ms), 190) << "not over 300 ms yet";
  EXPECT_EQ(at(301ms), 200) << "placed again";
  EXPECT_FALSE(d.record.height_mismatch_since.get().has_value());

  // Within 4 px counts as right; a closed panel or a drag stops the clock.
  ASSERT_TRUE(screen.place_above("dorvel", {100, 0, 328, 196}));
  d.record.placement_request.set({328, 196, 0, 0, false, false});
  EXPECT_EQ(at(400ms), 196);
  EXPECT_FALSE(d.record.height_mismatch_since.get().has_value());
  ASSERT_TRUE(screen.place_above("dorvel", {100, 0, 328, 150}));
  d.record.placement_request.set({328, 150, 0, 0, false, false});
  at(500ms);
  d.record.open = false;
  EXPECT_EQ(at(900ms), 150);
  EXPECT_FALSE(d.record.height_mismatch_since.get().has_value());

  // A newer request than the one remembered: nothing is repaired.
  d.record.open = true;
  at(1000ms);
  d.record.bounds_generation = 2;
  EXPECT_EQ(at(1400ms), 150);
}

TEST_F(PointerRoute, AButtonHeldAtTheFirstReadingGivesNoEdge) {
  screen.set_pointer(shell::PointerState{200, 20, true, true, true});
  route_reading(d, press, std::nullopt, shell::PointerState{200, 20, true, true, true});
  EXPECT_TRUE(windows.events().empty());
}

// A pass decides by the pointer its tick read, for the hit test, the
// click-through and the click alike, though the pointer has moved on since.
TEST_F(PointerRoute, APassRoutesThePointerItsTickReadNotALaterOne) {
  struct Case {
    const char* what;
    shell::PointerState read, later;
    Events events;
    place::ClickThrough through;
  };
  const Case cases[] = {
      {"released on the bar, since gone far", {200, 20}, {900, 500}, {"\"primary\""}, place::ClickThrough::off},
      {"released far, since come onto the bar", {900, 500}, {200, 20}, {}, place::ClickThrough::on},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    route_reading(d, press, c.read, c.read);
    const std::size_t before = windows.events().size();
    screen.set_pointer(c.later);
    shell::PointerState down = c.read;
    down.left_down = true;
    route_reading(d, press, down, c.read);
    Events events;
    const auto all = windows.events();
    for (std::size_t i = before; i < all.size(); ++i) events.push_back(all[i].payload_json);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(place::click_through_state(d, "dorvel"), c.through);
  }
}

}  // namespace
}  // namespace tamboa::pointer
