/*
 * Checks how hit rectangles are read from JSON, filtered and compared with a screen point.
 * parse_hit_rects turns the JSON into HitRectIn values, usable_hit_rects drops those without a
 * usable size, and over_rects scales rectangles into the window's screen box before it tests the
 * point. over_window_or_request answers the same question when there are no rectangles to go by.
 * The tests pass literal values and share no state, so their order does not matter.
 */
#include "desktop/native/dorvel/hit_math.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace tamboa::pointer {
namespace {

TEST(HitRects, ObjectsAndArraysReadAlike) {
  const auto as_array = parse_hit_rects(nlohmann::json::parse(R"([[0, 0, 328, 40]])"));
  const auto as_object = parse_hit_rects(nlohmann::json::parse(R"([{"x": 0, "y": 0, "w": 328, "h": 40, "z": 1}])"));
  ASSERT_TRUE(as_array);
  EXPECT_EQ(as_array, as_object);
  EXPECT_EQ(*as_array, (std::vector<HitRectIn>{{0, 0, 328, 40}}));
  // The largest unsigned 64-bit integer is accepted too; as a double it becomes the nearest one,
  // 2^64.
  EXPECT_EQ(parse_hit_rects(nlohmann::json::parse(R"([[-1, 2.5, 18446744073709551615, 1]])"))->front().w,
            18446744073709551615.0);
}

TEST(HitRects, UnreadableListsAreRefused) {
  for (const char* text : {R"({"x": 0})", R"([[0, 0, 328]])", R"([[0, 0, 328, 40, 1]])", R"([{"x": 0, "y": 0, "w": 1}])",
                           R"([["0", 0, 1, 1]])", R"([{"x": true, "y": 0, "w": 1, "h": 1}])", R"([null])", "7"}) {
    EXPECT_EQ(parse_hit_rects(nlohmann::json::parse(text)), std::nullopt) << text;
  }
  // An empty array is a readable list with nothing in it, which a caller can tell apart from a
  // refusal.
  EXPECT_EQ(parse_hit_rects(nlohmann::json::array()), std::vector<HitRectIn>{});
}

TEST(HitRects, OnlyRectanglesWithASizeAreKept) {
  const std::vector<HitRectIn> in{{0, 0, 0, 40}, {0, 0, 10, -1}, {NAN, 0, 10, 10}, {1, 2, 3, 4}, {0, 0, INFINITY, 1}};
  EXPECT_EQ(usable_hit_rects(in), (std::vector<HitRectIn>{{1, 2, 3, 4}}));
}

// The edges lie at 100 + 10.3 × 1.5 = 115.45 and 100 + 30.3 × 1.5 = 145.45. Both round to whole
// pixels and the right one is exclusive, which leaves columns 115 to 144.
TEST(HitTest, ColumnsAtScaleOneAndAHalf) {
  const ScreenBox window{100, 50, 400, 110};
  const std::vector<HitRectIn> rects{{10.3, 0, 20, 40}};
  const struct {
    std::int32_t x;
    bool over;
  } columns[] = {{114, false}, {115, true}, {144, true}, {145, false}};
  for (const auto& c : columns) EXPECT_EQ(over_rects(window, 1.5, rects, c.x, 60), c.over) << c.x;
  // The bottom edge is exclusive as well: 40 × 1.5 = 60 rows from 50 end at 109.
  EXPECT_FALSE(over_rects(window, 1.5, rects, 120, 50 + 60));
  EXPECT_FALSE(over_rects(window, NAN, rects, 120, 60));
}

// Centred on 600, the request spans 436 to 764, so 450 hits and 435 misses. Anchor 1 holds the
// right edge, giving 372 to 700; anchor 2 holds the left one, giving 500 to 828.
TEST(HitTest, WithoutRectanglesTheWindowOrTheRequestedBoxCounts) {
  // A window still 200 px wide for a requested 328 × 40 box centred on it.
  const ScreenBox window{500, 0, 700, 30};
  const struct {
    const char* name;
    std::int32_t x, y;
    std::uint8_t anchor;
    bool over;
  } cases[] = {
      {"inside the window", 600, 10, 0, true},
      {"in the requested box beside the window", 450, 35, 0, true},
      {"left of the requested box", 435, 10, 0, false},
      {"below the requested box", 600, 40, 0, false},
      {"right anchor grows to the left", 380, 5, 1, true},
      {"left anchor grows to the right", 820, 5, 2, true},
      {"left anchor, nothing to the left", 450, 5, 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(over_window_or_request(window, c.x, c.y, 328, 40, 1, c.anchor), c.over) << c.name;
  }
  EXPECT_FALSE(over_window_or_request(window, 450, 10, NAN, 40, 1, 0));
}

}  // namespace
}  // namespace tamboa::pointer
