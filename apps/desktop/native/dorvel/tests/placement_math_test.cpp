/*
 * Checks the arithmetic that decides where the window and its mirrors go, how large they are and
 * which part of the window counts. A display is picked first, then an origin is computed on it
 * from the logical size and the display's scale, and the skip test compares the result with what
 * is already on screen. The region and cut functions turn logical rectangles into pixel boxes
 * inside the window, and banded gives such boxes one comparable form. The functions are pure, so a
 * new case is a new table row, and its name is printed on failure.
 */
#include "desktop/native/dorvel/placement_math.hpp"

#include "desktop/native/dorvel/pixels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tamboa::place {
namespace {

// The scale comes last here so that it can be left out, while MonitorEntry takes it second.
MonitorEntry display(std::string label, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                     double scale = 1) {
  return {std::move(label), scale, x, y, w, h};
}

// Requests are held between 40 and 720; a value inside that range passes unchanged.
TEST(PlacementMath, RequestsAreClampedToTheWindowRange) {
  EXPECT_EQ(clamp_request(10), 40);
  EXPECT_EQ(clamp_request(2000), 720);
  EXPECT_EQ(clamp_request(328), 328);
}

// The parking place is 8000 px left of the leftmost display and above the topmost one: -1920 -
// 8000 = -9920. With no display the count starts from 0,0. Near the lowest 32-bit value the
// subtraction stops at that value, since wrapping round would yield a large positive x.
TEST(PlacementMath, ParkingGoesFarOutsideEveryDisplay) {
  const struct {
    const char* name;
    MonitorList list;
    std::pair<std::int32_t, std::int32_t> at;
  } cases[] = {
      {"two displays", {{display("a", 0, 0, 1920, 1080), display("b", -1920, 200, 1920, 1080)}, 0}, {-9920, -8000}},
      {"no display", {}, {-8000, -8000}},
      {"saturates", {{display("a", std::numeric_limits<std::int32_t>::min() + 5, 0, 10, 10)}, 0},
       {std::numeric_limits<std::int32_t>::min(), -8000}},
  };
  for (const auto& c : cases) EXPECT_EQ(park_origin(c.list), c.at) << c.name;
}

// Mouse and agent modes look up the last display, screen mode looks up the saved id, and primary
// and every look up neither. A failed lookup gives the primary, here index 1, or index 0 when the
// list names no primary.
TEST(PlacementMath, TheDisplayPickFallsBackToThePrimary) {
  const MonitorList list{{display("left", 0, 0, 1920, 1080), display("right", 1920, 0, 1920, 1080)}, 1};
  const MonitorList no_primary{list.entries, std::nullopt};
  const struct {
    const char* name;
    const MonitorList& list;
    DisplayChoice choice;
    const char* last;
    std::optional<std::size_t> picked;
  } cases[] = {
      {"primary mode", list, {DisplayMode::primary, "left"}, "left", 1},
      {"mouse follows the last display", list, {DisplayMode::mouse, ""}, "left", 0},
      {"mouse with an unplugged display", list, {DisplayMode::mouse, ""}, "gone", 1},
      {"agent follows the last display", list, {DisplayMode::agent, ""}, "left", 0},
      {"screen by id", list, {DisplayMode::screen, "left"}, "right", 0},
      {"every makes no lookup", list, {DisplayMode::every, "left"}, "left", 1},
      {"no primary: the first", no_primary, {DisplayMode::screen, "gone"}, "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_display(c.list, c.choice, c.last), c.picked) << c.name;
  // With no displays there is no index to give, so the result is empty and callers have to handle
  // that.
  EXPECT_EQ(pick_display({}, {}, ""), std::nullopt);
  // The settings' words, matched exactly; any other word is the primary display.
  const std::pair<const char*, DisplayMode> words[] = {
      {"primary", DisplayMode::primary}, {"mouse", DisplayMode::mouse},  {"agent", DisplayMode::agent},
      {"screen", DisplayMode::screen},   {"every", DisplayMode::every},  {"Every", DisplayMode::primary},
      {"Screen", DisplayMode::primary},  {"", DisplayMode::primary},     {" mouse", DisplayMode::primary},
      {"other", DisplayMode::primary},
  };
  for (const auto& [word, mode] : words) EXPECT_EQ(display_mode_of(word), mode) << '"' << word << '"';
}

// The x is the display's left edge plus half of what the scaled width leaves: (2560 - 328 × 1.5) /
// 2 = 1034. Attached windows keep the display's top. Floating ones add a gap of 4, 10 or 36 times
// the scale for close, medium and far, so far at scale 2 is 72.
TEST(PlacementMath, AttachedAndFloatingOrigins) {
  const struct {
    const char* name;
    MonitorEntry display;
    double width;
    bool floating;
    const char* gap;
    std::pair<double, double> at;
  } cases[] = {
      {"attached at scale 1.5", display("d", 0, 0, 2560, 1440, 1.5), 328, false, "medium", {1034, 0}},
      {"attached keeps the display top", display("d", 100, -300, 1000, 800), 200, false, "far", {500, -300}},
      {"far at scale 2", display("d", 0, 0, 1920, 1080, 2), 328, true, "far", {960 - 328, 72}},
      {"close at scale 2", display("d", 0, 0, 1920, 1080, 2), 328, true, "close", {960 - 328, 8}},
      {"medium at scale 2", display("d", 0, 0, 1920, 1080, 2), 328, true, "medium", {960 - 328, 20}},
      {"unknown gap is medium", display("d", 0, 0, 1920, 1080, 2), 328, true, "huge", {960 - 328, 20}},
      {"scale below 1 counts as 1", display("d", 0, 0, 1000, 800, 0.5), 200, true, "far", {400, 36}},
      {"width not finite", display("d", 0, 0, 1000, 800), NAN, false, "medium", {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(attached_origin(c.display, c.width, c.floating, c.gap), c.at) << c.name;
}

// The saved value is the window's centre, so 800 gives 800 - 164 = 636. The left edge is then held
// between 0 and 1920 - 328 = 1592. When the window is wider than the display that range is empty,
// and the left edge wins.
TEST(PlacementMath, TheDraggedXStaysOnTheDisplay) {
  const struct {
    const char* name;
    std::optional<double> saved;
    double width;
    double scale;
    double x;
  } cases[] = {
      {"clamped to the left edge", 10, 328, 1, 0},
      {"clamped to the right edge", 5000, 328, 1, 1920 - 328},
      {"kept inside", 800, 328, 1, 800 - 164},
      {"no saved centre: centred", std::nullopt, 328, 1, 960 - 164},
      {"saved centre not finite: centred", NAN, 328, 1, 960 - 164},
      {"wider than the display: its left edge", 100, 2000, 1, 0},
      {"scale 2", 10, 328, 2, 0},
      {"width not finite", 10, INFINITY, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(float_x(0, 1920, c.saved, c.width, c.scale), c.x) << c.name;
}

// Spots come in the order of the display list with the primary left out, so index 0 is b and index
// 1 is c.
TEST(PlacementMath, MirrorsGoOnEveryDisplayButThePrimary) {
  const MonitorList three{{display("a", 0, 0, 1920, 1080), display("b", 1920, 0, 2560, 1440, 2),
                           display("c", -1280, 0, 1280, 1024)},
                          0};
  const auto attached = mirror_spots(three, 328, 40, "attached", "right", false, "medium");
  ASSERT_EQ(attached.size(), 2u);
  // Display b has scale 2, so half of the scaled width is 328, not 164.
  EXPECT_EQ(attached[0], (std::pair<double, double>{1920 + 1280 - 328, 0}));
  EXPECT_EQ(attached[1], (std::pair<double, double>{-640 - 164, 0}));
  const auto desk = mirror_spots(three, 100, 100, "desk", "right", false, "medium");
  // On the desk the spot is a bottom corner with a margin of 16 logical pixels. At scale 2 the box
  // is 200 px and the margin 32 px, giving 4248,1208.
  EXPECT_EQ(desk[0], (std::pair<double, double>{1920 + 2560 - 200 - 32, 1440 - 200 - 32}));
  const auto desk_left = mirror_spots(three, 100, 100, "desk", "left", false, "medium");
  EXPECT_EQ(desk_left[1], (std::pair<double, double>{-1280 + 16, 1024 - 100 - 16}));
  // A width that is not finite gives no spots at all rather than spots at a made-up place.
  EXPECT_TRUE(mirror_spots(three, NAN, 40, "attached", "right", false, "medium").empty());
  EXPECT_TRUE(mirror_spots({}, 328, 40, "attached", "right", false, "medium").empty());
}

// The wanted position 100,50 is in pixels while the wanted size 328 × 40 is logical, so the size
// is scaled before it is compared: 328 × 1.5 = 492. Whatever is unknown or not usable counts as
// not there, so the window is placed again rather than left wrong.
TEST(PlacementMath, TheSkipTestAllowsOnePixelOfPositionAndTwoOfSize) {
  using Pos = std::pair<std::int32_t, std::int32_t>;
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  const struct {
    const char* name;
    std::optional<Pos> pos;
    std::optional<Size> size;
    double scale;
    bool there;
  } cases[] = {
      {"one off in x, two off in width", Pos{101, 50}, Size{330, 40}, 1, true},
      {"two off in x", Pos{102, 50}, Size{328, 40}, 1, false},
      {"three off in height", Pos{100, 50}, Size{328, 43}, 1, false},
      {"scaled size", Pos{100, 50}, Size{492, 60}, 1.5, true},
      {"position unknown", std::nullopt, Size{328, 40}, 1, false},
      {"size unknown", Pos{100, 50}, std::nullopt, 1, false},
      {"scale not usable", Pos{100, 50}, Size{328, 40}, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(already_there(c.pos, c.size, c.scale, 100, 50, 328, 40), c.there) << c.name;
  // A size never rounds down to nothing: each side is at least one pixel.
  EXPECT_EQ(physical_size(0, 0, 1.5), (std::pair<std::int32_t, std::int32_t>{1, 1}));
}

// The region is the union of the rectangles, scaled and then cut to the window, and at least as
// tall as the request. With 200 to 250 as the rightmost rectangle and 30 as the lowest edge, a
// request of 60 still gives 250 × 60. Without a usable rectangle the request is centred: (800 -
// 328) / 2 = 236. Starting at -10 × 1.5 = -15, a height of 60 leaves 45 rows.
TEST(PlacementMath, TheWindowRegionFollowsTheHitRectangles) {
  const struct {
    const char* name;
    std::int32_t ww, wh;
    double rw, rh, scale;
    std::vector<HitBox> rects;
    std::optional<RegionBox> region;
  } cases[] = {
      {"union at scale 1.5", 1020, 60, 680, 40, 1.5, {{176, 0, 328, 40}}, RegionBox{264, 0, 492, 60}},
      {"zero width rectangle falls back", 1020, 60, 680, 40, 1.5, {{176, 0, 0, 40}}, RegionBox{0, 0, 1020, 60}},
      {"no rectangles: request centred", 800, 60, 328, 40, 1, {}, RegionBox{236, 0, 328, 40}},
      {"starting above the top", 600, 100, 328, 40, 1.5, {{0, -10, 328, 40}}, RegionBox{0, 0, 492, 45}},
      {"taller than the union", 600, 100, 328, 60, 1, {{0, 0, 100, 20}, {200, 10, 50, 10}}, RegionBox{0, 0, 250, 60}},
      {"cut at the window's right", 300, 40, 328, 40, 1, {{100, 0, 328, 40}}, RegionBox{100, 0, 200, 40}},
      {"nothing left of the window", 300, 40, 328, 40, 1, {{400, 0, 328, 40}}, std::nullopt},
      {"empty window", 0, 40, 328, 40, 1, {}, std::nullopt},
      {"bad scale", 300, 40, 328, 40, NAN, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_region(c.ww, c.wh, c.rw, c.rh, c.scale, c.rects), c.region) << c.name;
  }
}

// Unlike the region, the cut keeps separate boxes and rounds outwards so that partly covered
// pixels stay in. At scale 1.5, 176.2 becomes 264.3 and goes down to 264, while the right edge
// 504.2 becomes 756.3 and goes up to 757, hence a width of 493.
TEST(PlacementMath, TheCutTakesEachRectangleRoundedOutwardsInsideTheWindow) {
  const struct {
    const char* name;
    std::int32_t ww, wh;
    double scale;
    std::vector<HitBox> rects;
    std::vector<RegionBox> cut;
  } cases[] = {
      {"scale 1.5 rounds outwards", 1020, 60, 1.5, {{176.2, 0, 328, 39.9}}, {{264, 0, 493, 60}}},
      {"each rectangle kept", 680, 100, 1, {{0, 0, 10, 2}, {5, 2, 20, 3}}, {{0, 0, 10, 2}, {5, 2, 20, 3}}},
      {"cut to the window", 300, 40, 1, {{-5, -5, 400, 100}}, {{0, 0, 300, 40}}},
      {"unusable ones dropped", 300, 40, 1, {{0, 0, 0, 10}, {NAN, 0, 5, 5}, {400, 0, 5, 5}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shape_boxes(c.ww, c.wh, c.scale, c.rects), c.cut) << c.name;
  }
}

// Rectangles are split into horizontal bands, joined spans within a band are merged, and then
// equal neighbouring bands are. Two lists that cover the same pixels thus end up identical and can
// be compared with ==. The overlapping squares change their span at rows 5 and 10, which gives
// three bands.
TEST(PlacementMath, BandedFormsAreEqualExactlyForTheSamePixels) {
  const struct {
    const char* name;
    std::vector<RegionBox> rects;
    std::vector<RegionBox> bands;
  } cases[] = {
      {"one rectangle", {{1, 2, 3, 4}}, {{1, 2, 3, 4}}},
      {"side by side spans join", {{0, 0, 5, 2}, {5, 0, 5, 2}}, {{0, 0, 10, 2}}},
      {"rows of one width join", {{0, 0, 10, 1}, {0, 1, 10, 1}, {0, 2, 10, 3}}, {{0, 0, 10, 5}}},
      {"overlaps count once",
       {{0, 0, 10, 10}, {5, 5, 10, 10}},
       {{0, 0, 10, 5}, {0, 5, 15, 5}, {5, 10, 10, 5}}},
      {"a gap keeps two spans", {{0, 0, 2, 2}, {4, 0, 2, 2}}, {{0, 0, 2, 2}, {4, 0, 2, 2}}},
      {"empty ones dropped", {{0, 0, 0, 5}, {0, 0, 5, 0}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(banded(c.rects), c.bands) << c.name;
  }
}

// Conversion to whole pixels has a defined result for values an integer cannot hold: NaN becomes
// 0, and too large or negative values stop at the type's limit.
TEST(PlacementMath, PixelsRoundHalfAwayFromZeroAndSaturate) {
  EXPECT_EQ(round_i32(15.45), 15);
  EXPECT_EQ(round_i32(-2.5), -3);
  EXPECT_EQ(round_i32(NAN), 0);
  EXPECT_EQ(round_i32(1e20), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(round_u32(-4), 0u);
  EXPECT_EQ(sat_add(std::numeric_limits<std::int32_t>::max(), 1), std::numeric_limits<std::int32_t>::max());
  // The two scale helpers differ below 1: usable_scale raises 0.5 to 1, whereas window_scale keeps
  // it and falls back to 1 when the scale is unknown.
  EXPECT_EQ(usable_scale(0.5), 1);
  EXPECT_EQ(window_scale(0.5), 0.5);
  EXPECT_EQ(window_scale(std::nullopt), 1);
}

}  // namespace
}  // namespace tamboa::place
