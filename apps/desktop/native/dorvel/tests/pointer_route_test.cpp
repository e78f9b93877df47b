// The pointer poll's key edges and the routing pass over the recording
// shell: which presses reach the Dorvel page as `dorvel-pointer`.
#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/dorvel/pointer_route.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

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
    shell::WindowRecord r;
    r.label = "dorvel";
    r.width = 328;
    r.height = 40;
    r.popup = true;
    ASSERT_FALSE(windows.create_window(r));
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

TEST_F(PointerRoute, AButtonHeldAtTheFirstReadingGivesNoEdge) {
  screen.set_pointer(shell::PointerState{200, 20, true, true, true});
  route_reading(d, press, std::nullopt, shell::PointerState{200, 20, true, true, true});
  EXPECT_TRUE(windows.events().empty());
}

}  // namespace
}  // namespace tamboa::pointer
