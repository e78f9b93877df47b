// The desk style's placement: corners, remembered spots and growth in
// place, as plain values and through the recording shell.
#include "bridge/diag/log_writer.hpp"
#include "main_window.hpp"
#include "desktop/native/dorvel/desk_placement.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace tamboa::place {
namespace {

// The work area starts at 0,0 and is 1920 wide and 1040 high, so expected corners follow by hand:
// the right corner for a 300 × 118 window is 1920 - 300 - 16 = 1604 and 1040 - 118 - 16 = 906.
WorkAreaList one_display(double scale = 1) {
  WorkAreaList list;
  list.entries.push_back({"DP-1", scale, 0, 0, 1920, 1040});
  list.primary = 0;
  return list;
}

// A null position and size stand for a window with no known rectangle, which the plan's line
// prints as old=0,0,0,0. The scale goes to both the display and the window so that the two agree.
DeskInputs at(std::optional<std::pair<std::int32_t, std::int32_t>> position,
              std::optional<std::pair<std::uint32_t, std::uint32_t>> size, double scale = 1) {
  DeskInputs in;
  in.work = one_display(scale);
  in.window = {position, size, scale};
  return in;
}

settings::UiSettings home(std::string word) {
  settings::UiSettings ui;
  ui.style = "desk";
  ui.dorvel.desk_home = std::move(word);
  return ui;
}

TEST(DeskPlacement, CornersOfTheWorkArea) {
  struct Case {
    const char* name;
    std::string home;
    double scale;
    double x, y;
    std::uint8_t anchor;
    std::string line;
  };
  // Anchor 1 holds the right edge and anchor 2 the left. The panel side in the line is the
  // opposite one, since a panel opens away from the anchored edge.
  const Case cases[] = {
      {"right", "right", 1, 1604, 906, 1,
       "desk-resize path=placed corner=1 old=0,0,0,0 new=1604,906,300,118 work=0,0,1920,1040 panel=above side=left"},
      {"left", "left", 1, 16, 906, 2,
       "desk-resize path=placed corner=2 old=0,0,0,0 new=16,906,300,118 work=0,0,1920,1040 panel=above side=right"},
      {"an unknown word is right", "middle", 1, 1604, 906, 1,
       "desk-resize path=placed corner=1 old=0,0,0,0 new=1604,906,300,118 work=0,0,1920,1040 panel=above side=left"},
      // 24 px of margin, 450 × 177 physical pixels.
      {"scale 1.5", "right", 1.5, 1446, 839, 1,
       "desk-resize path=placed corner=1 old=0,0,0,0 new=1446,839,450,177 work=0,0,1920,1040 panel=above side=left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeskInputs in = at(std::nullopt, std::nullopt, c.scale);
    in.work.entries[0].scale = c.scale;
    const auto plan = plan_desk(in, home(c.home), 300, 118);
    ASSERT_TRUE(plan);
    EXPECT_DOUBLE_EQ(plan->x, c.x);
    EXPECT_DOUBLE_EQ(plan->y, c.y);
    // The request keeps the logical 300 × 118 even at scale 1.5; only the position and the line
    // are in physical pixels, where the right corner is 1920 - 450 - 24 = 1446 and 1040 - 177 - 24
    // = 839.
    EXPECT_EQ(plan->request, (PlacementRequest{300, 118, 0, c.anchor, false, false}));
    EXPECT_EQ(plan->reason, "desk");
    EXPECT_EQ(plan->line, c.line);
    EXPECT_EQ(plan->display, "DP-1");
    EXPECT_FALSE(plan->grown);
  }
}

TEST(DeskPlacement, GrowsInPlaceAboveThenBesideAndBack) {
  // Anchored right at the corner, 300 × 118; the panel opens to 620 × 400.
  DeskInputs in = at(std::pair{1604, 906}, std::pair{300u, 118u});
  // The request in force supplies the anchor: with 1 the right edge must stay put while the size
  // changes.
  in.current = {300, 118, 0, 1, false, false};
  auto plan = plan_desk(in, home("right"), 620, 400);
  ASSERT_TRUE(plan);
  // The right edge stays at 1604 + 300 = 1904, so x is 1904 - 620 = 1284. The bottom stays at 906
  // + 118 = 1024, so y is 1024 - 400 = 624.
  EXPECT_DOUBLE_EQ(plan->x, 1284);
  EXPECT_DOUBLE_EQ(plan->y, 624);
  EXPECT_TRUE(plan->grown);
  EXPECT_EQ(plan->reason, "desk-resize");
  EXPECT_EQ(plan->request, (PlacementRequest{620, 400, 0, 1, false, false}));
  EXPECT_EQ(plan->line,
            "desk-resize path=grown corner=1 old=1604,906,300,118 new=1284,624,620,400 work=0,0,1920,1040 "
            "panel=above side=left");

  // Near the top, 1000 px do not fit above: beside, keeping the base's top.
  DeskInputs high = at(std::pair{100, 300}, std::pair{300u, 118u});
  // Anchor 2 keeps the left edge at 100, although the home setting says right: growth follows the
  // current request and not the setting.
  high.current = {300, 118, 0, 2, false, false};
  plan = plan_desk(high, home("right"), 620, 700);
  ASSERT_TRUE(plan);
  EXPECT_DOUBLE_EQ(plan->x, 100);
  EXPECT_DOUBLE_EQ(plan->y, 300);
  // The base's bottom is 300 + 118 = 418, and 418 - 700 is above the display, hence beside. The
  // third number, 118, remembers the base height, which is needed to find the way back.
  EXPECT_EQ(plan->request, (PlacementRequest{620, 700, 118, 2, false, true}));
  EXPECT_NE(plan->line->find("panel=beside side=right"), std::string::npos);

  // Shrinking back lines the bottom up with the base window's bottom.
  DeskInputs back = at(std::pair{100, 300}, std::pair{620u, 700u});
  // The earlier request is handed back because the 620 × 700 rectangle alone does not tell where
  // the base was. Its bottom is at 1000, which would put a 118 px window at 882; the remembered
  // height gives 300 + 118 - 118 = 300.
  back.current = plan->request;
  plan = plan_desk(back, home("right"), 300, 118);
  ASSERT_TRUE(plan);
  EXPECT_DOUBLE_EQ(plan->x, 100);
  EXPECT_DOUBLE_EQ(plan->y, 300);
  EXPECT_EQ(plan->request, (PlacementRequest{300, 118, 0, 2, false, false}));
}

// Width and height each differ by exactly 2 px, which still counts as the same size. The window
// keeps x = 1604; holding its right edge instead would give 1604 + 302 - 300 = 1606.
TEST(DeskPlacement, TwoPixelsAreNoGrowthAndWriteNoLine) {
  DeskInputs in = at(std::pair{1604, 906}, std::pair{302u, 116u});
  const auto plan = plan_desk(in, home("right"), 300, 118);
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->grown);
  EXPECT_DOUBLE_EQ(plan->x, 1604);
  EXPECT_EQ(plan->line, std::nullopt);
}

// With the home word "stay" a saved spot decides the place, and its last field picks the anchor:
// true gives 2, false gives 1. Display B begins at x = 1920, so spot coordinates are those of the
// whole desktop and not relative to their display.
TEST(DeskPlacement, StaySpots) {
  WorkAreaList two;
  two.entries = {{"A", 1, 0, 0, 1920, 1040}, {"B", 1, 1920, 0, 1920, 1040}};
  two.primary = 0;
  struct Case {
    const char* name;
    std::vector<settings::DeskSpotSaved> spots;
    std::string last;
    double x, y;
    std::uint8_t anchor;
    std::string display;
  };
  // The lower clamp is 1040 - 118 - 16 = 906. A spot at x = 1930 lies inside B but was saved for
  // A, so it is dropped rather than moved over. The corner fallback is the primary's right one and
  // ignores the spot's left flag, so the anchor is 1.
  const Case cases[] = {
      {"the last display's spot", {{"A", 400, 500, true}, {"B", 2400, 600, false}}, "B", 2400, 600, 1, "B"},
      {"an unknown last display takes the first spot", {{"B", 2400, 600, true}, {"A", 400, 500, false}}, "gone",
       2400, 600, 2, "B"},
      {"a spot 5 px from the edge moves to 16", {{"A", 5, 500, true}}, "A", 16, 500, 2, "A"},
      {"a spot below the bottom is clamped", {{"A", 400, 1030, false}}, "A", 400, 906, 1, "A"},
      {"a spot past the display's right edge takes the corner", {{"A", 1930, 500, true}}, "A", 1604, 906, 1, "A"},
      {"a spot for a display that is gone takes the corner", {{"C", 100, 100, true}}, "C", 1604, 906, 1, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No window rectangle is given, so the plan has only the spots and the last display to go by.
    DeskInputs in;
    in.work = two;
    in.last_display = c.last;
    settings::UiSettings ui = home("stay");
    ui.dorvel.desk_spots = c.spots;
    const auto plan = plan_desk(in, ui, 300, 118);
    ASSERT_TRUE(plan);
    EXPECT_DOUBLE_EQ(plan->x, c.x);
    EXPECT_DOUBLE_EQ(plan->y, c.y);
    EXPECT_EQ(plan->request.desk_anchor, c.anchor);
    EXPECT_EQ(plan->display, c.display);
  }
}

TEST(DeskPlacement, MouseAndScreenModesPickTheirDisplay) {
  WorkAreaList two;
  two.entries = {{"A", 1, 0, 0, 1920, 1040}, {"B", 1, 1920, 0, 1920, 1040}};
  two.primary = 0;
  DeskInputs in;
  in.work = two;
  settings::UiSettings ui = home("right");
  ui.display_mode = "mouse";
  // The point 2000,10 lies in B, which spans x from 1920 up to 3840.
  in.cursor = std::pair{2000, 10};
  EXPECT_EQ(plan_desk(in, ui, 300, 118)->display, "B");
  in.cursor.reset();
  EXPECT_EQ(plan_desk(in, ui, 300, 118)->display, "A") << "no cursor: the primary";
  ui.display_mode = "screen";
  ui.display_id = "B";
  EXPECT_EQ(plan_desk(in, ui, 300, 118)->display, "B");
  // The saved id is still "B" here, yet "every" puts the main window on the primary: the id counts
  // only in "screen" mode.
  ui.display_mode = "every";
  EXPECT_EQ(plan_desk(in, ui, 300, 118)->display, "A");
}

// An empty display list, a width that is not a number and a zero width each give no plan at all,
// so callers must check before reading one.
TEST(DeskPlacement, NothingMovesWithoutADisplayOrASize) {
  DeskInputs none;
  EXPECT_EQ(plan_desk(none, home("right"), 300, 118), std::nullopt);
  EXPECT_EQ(plan_desk(at(std::nullopt, std::nullopt), home("right"), NAN, 118), std::nullopt);
  EXPECT_EQ(plan_desk(at(std::nullopt, std::nullopt), home("right"), 0, 118), std::nullopt);
  // The full rectangles stand in for an empty work-area list.
  DeskInputs full;
  full.full.entries.push_back({"F", 1, 0, 0, 1920, 1080, });
  const auto plan = plan_desk(full, home("right"), 300, 118);
  ASSERT_TRUE(plan);
  // The height is now the full 1080, so y is 1080 - 118 - 16 = 946 and not the 906 of a 1040 px
  // work area.
  EXPECT_DOUBLE_EQ(plan->y, 946);
}

TEST(DeskPlacement, ClampAndPointLookup) {
  // The size passed in is logical and the area physical. At scale 1.5 the margin is 24 and 100
  // becomes 150, so the limits are 100 + 24 = 124 and 50 + 24 = 74 at the low end, 1100 - 150 - 24
  // = 926 and 850 - 150 - 24 = 676 at the high end.
  const WorkArea a{"A", 1.5, 100, 50, 1000, 800};
  EXPECT_EQ(clamp_to_work_area(a, 0, 0, 100, 100), (std::pair<double, double>{124, 74}));
  EXPECT_EQ(clamp_to_work_area(a, 5000, 5000, 100, 100), (std::pair<double, double>{926, 676}));
  // Wider than the area: the left edge wins.
  EXPECT_EQ(clamp_to_work_area(a, 500, 60, 2000, 100), (std::pair<double, double>{124, 74}));
  WorkAreaList list;
  list.entries = {a, {"B", 1, 1100, 50, 500, 500}};
  // Areas include their left and top edges but not the right and bottom ones, so the shared border
  // at x = 1100 belongs to B alone and no point is in two displays.
  EXPECT_EQ(display_at_point(list, 1099, 60), std::optional<std::size_t>(0));
  EXPECT_EQ(display_at_point(list, 1100, 60), std::optional<std::size_t>(1));
  EXPECT_EQ(display_at_point(list, 1100, 550), std::nullopt) << "bottom edge is outside";
}

// Runs place_dorvel against recording shells and a ui.json in a temporary home. The member order
// matters: screen is built from windows, and d from all three fakes.
class DeskWindow : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_TRUE(testing_window::make_main_dorvel(windows));
    screen.set_displays(std::vector<shell::ScreenDisplay>{{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}}, 0);
    std::filesystem::create_directories(config);
    std::ofstream(config / "ui.json") << R"({"style": "desk", "dorvel": {"deskHome": "right"}})";
  }

  // Flushing first makes sure that lines still waiting to be written are in the file when it is
  // read.
  std::string dorvel_log() {
    diag::flush_logs();
    return testing::read_bytes(config / "logs" / "dorvel.log");
  }

  shell::FakeMainLoop loop;
  shell::FakeWindowShell windows;
  shell::FakeScreenShell screen{windows};
  DorvelShell d{loop, windows, screen, {}};
};

TEST_F(DeskWindow, TheDeskStyleSitsInTheCornerAndGrowsUpward) {
  // Parked off every display, as before the reveal.
  ASSERT_TRUE(screen.place_above("dorvel", {-9000, -9000, 328, 40}));
  d.record.revealed = true;
  place_dorvel(d, "dorvel", 300, 118, false);
  EXPECT_EQ(*screen.server_rect("dorvel"), (shell::Rect{1604, 906, 300, 118}));
  EXPECT_EQ(last_display(d), "DP-1");
  // No rectangle is passed in: the old one comes from the shell, so this call depends on the first
  // having moved the window to 1604,906.
  place_dorvel(d, "dorvel", 620, 400, false);
  EXPECT_EQ(*screen.server_rect("dorvel"), (shell::Rect{1284, 624, 620, 400}));
  const std::string log = dorvel_log();
  // The parked window was 328 × 40, a different size from 300 × 118, yet the path is "placed": a
  // size change alone does not make it growth.
  EXPECT_NE(log.find("desk-resize path=placed corner=1 old=-9000,-9000,328,40 new=1604,906,300,118 work=0,0,1920,1040 "
                     "panel=above side=left"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("desk-resize path=grown corner=1 old=1604,906,300,118 new=1284,624,620,400"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace tamboa::place
