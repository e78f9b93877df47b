/*
 * Checks how screen displays become the monitor list, the display records written as JSON, and the
 * list of work areas. monitor_list_from drops displays without a size, gives the rest a label and
 * finds the primary; display_records and write_display_record carry that list on into JSON.
 * work_areas_from takes the same displays but has its own rule for the primary. The inputs are
 * built in place, so the tests do not depend on each other.
 */
#include "desktop/native/dorvel/monitors.hpp"

#include <gtest/gtest.h>

namespace tamboa::place {
namespace {

shell::ScreenDisplay shown(std::string name, int x, int y, int w, int h) { return {std::move(name), {x, y, w, h}, {}, 1}; }

// A blank name is replaced by size and position, and the 0 × 0 display is left out. The primary is
// matched by its origin 2560,0 alone: its name "x" and size 1 × 1 fit neither entry.
TEST(DisplayList, LabelsAndThePrimaryByPosition) {
  const std::vector<shell::ScreenDisplay> displays{shown("DP-1", 0, 0, 2560, 1440), shown("  ", 2560, 0, 2560, 1440),
                                                   shown("dead", 0, 0, 0, 0)};
  const MonitorList list = monitor_list_from(displays, shown("x", 2560, 0, 1, 1));
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].label, "DP-1");
  EXPECT_EQ(list.entries[1].label, "2560x1440@2560,0");
  EXPECT_EQ(list.primary, 1u);
  std::string json;
  dorvel::write_display_record(dorvel::display_records(list), json);
  // The generated label also serves as the id, so a display without a name can still be referred
  // to.
  EXPECT_EQ(json,
            "[{\"id\":\"DP-1\",\"label\":\"DP-1 \u00b7 2560\u00d71440\",\"width\":2560,\"height\":1440,\"primary\":false},"
            "{\"id\":\"2560x1440@2560,0\",\"label\":\"2560x1440@2560,0 \u00b7 2560\u00d71440\",\"width\":2560,"
            "\"height\":1440,\"primary\":true}]");
}

// A primary whose origin matches no display gives no index, just as an unknown primary does; the
// first display is not assumed here.
TEST(DisplayList, NoPrimaryAndNoDisplays) {
  EXPECT_EQ(monitor_list_from(std::vector{shown("a", 0, 0, 10, 10)}, shown("b", 5, 5, 1, 1)).primary, std::nullopt);
  EXPECT_EQ(monitor_list_from(std::vector{shown("a", 0, 0, 10, 10)}, std::nullopt).primary, std::nullopt);
  EXPECT_TRUE(monitor_list_from(std::nullopt, std::nullopt).entries.empty());
  std::string json;
  dorvel::write_display_record({}, json);
  EXPECT_EQ(json, "[]");
}

// The device prefix is cut from the shown label only when a name follows it; the bare prefix stays
// as it is.
TEST(DisplayList, RecordLabels) {
  const struct {
    const char* label;
    const char* shown;
  } cases[] = {
      {"\\\\.\\DISPLAY1", "DISPLAY1 \u00b7 2560\u00d71440"},
      {"\\\\.", "\\\\. \u00b7 2560\u00d71440"},
      {"1920x1080@0,0", "1920x1080@0,0 \u00b7 2560\u00d71440"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dorvel::display_record_label({c.label, 1, 0, 0, 2560, 1440}), c.shown) << c.label;
  }
  EXPECT_EQ(monitor_label("", 1920, 1080, -5, 0), "1920x1080@-5,0");
  EXPECT_EQ(monitor_label(" HDMI-1\t", 1, 1, 0, 0), "HDMI-1");
}

// Display b has an empty work area, so its full height of 1024 is used. The primary is found by
// name here: its origin 0,0 is that of a, yet index 1 is expected.
TEST(DisplayList, WorkAreasFallBackToTheFullRectangle) {
  shell::ScreenDisplay a = shown("a", 0, 0, 1920, 1080);
  a.workarea = {0, 32, 1920, 1048};
  const WorkAreaList list = work_areas_from(std::vector{a, shown("b", 1920, 0, 1280, 1024)}, shown("b", 0, 0, 1, 1));
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].y, 32);
  EXPECT_EQ(list.entries[1].height, 1024u);
  EXPECT_EQ(list.primary, 1u);
}

}  // namespace
}  // namespace tamboa::place
