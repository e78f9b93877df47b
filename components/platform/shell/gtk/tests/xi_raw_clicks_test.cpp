// The raw click record under a display of its own: a left click that
// xdotool presses and lets go at once is told once; a right click is not
// a left press.
#include "platform/shell/gtk/xi_raw_clicks.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/spawned_process.hpp"
#include "tests/support/test_display.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tamboa::shell::gtk {
namespace {

using namespace std::chrono_literals;

void xdotool(const testing::TestDisplay& display, std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/xdotool");
  testing::SpawnedProcess tool;
  ASSERT_TRUE(tool.start(args, {{"DISPLAY", display.display()}, {"PATH", "/usr/bin:/bin"}}, "/dev/null"));
  const auto end = tool.wait(10s);
  ASSERT_TRUE(end);
  ASSERT_EQ(end->exit_code, 0);
}

TEST(RawClicks, AQuickLeftClickIsToldOnceAndARightClickNot) {
  testing::TestDisplay display;
  ASSERT_TRUE(display.ok());
  RawClicks clicks(display.display());
  EXPECT_FALSE(clicks.left_pressed());
  xdotool(display, {"mousemove", "100", "100", "click", "1"});
  EXPECT_TRUE(testing::eventually([&] { return clicks.left_pressed(); }, 5s, 10ms));
  EXPECT_FALSE(clicks.left_pressed()) << "told once";
  xdotool(display, {"click", "3"});
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(clicks.left_pressed());
}

}  // namespace
}  // namespace tamboa::shell::gtk
