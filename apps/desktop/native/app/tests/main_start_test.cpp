#include "desktop/native/app/main_start.hpp"

#include "desktop/native/app/ipc/router.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"

#include <gtest/gtest.h>

namespace tamboa::app {
namespace {

class MainStart : public app_test::AppFixture {
 protected:
  // Off every display: the one monitor starts at the origin.
  bool parked() {
    const auto rect = screen.server_rect("dorvel");
    return rect && rect->x + rect->width <= 0 && rect->y + rect->height <= 0;
  }
};

TEST_F(MainStart, TheFirstStartPlacesTheDorvelWindowHiddenAndTheRevealShowsItOnce) {
  app->timings.reveal = std::chrono::milliseconds(20);
  start_main(*app);
  EXPECT_TRUE(state.main_started.load());
  // 328 × 40 until the page asks for a size, parked off every display
  // until the reveal, then at the top centre.
  EXPECT_TRUE(logged("resize dorvel 328 40"));
  EXPECT_TRUE(parked()) << ::testing::PrintToString(screen.log());
  EXPECT_EQ(windows.is_visible("dorvel"), false);

  ASSERT_TRUE(pump_until([&] { return windows.is_visible("dorvel") == std::optional<bool>(true); }));
  EXPECT_TRUE(dorvel.record.revealed.load());
  EXPECT_TRUE(windows.window("dorvel")->keep_above);
  EXPECT_TRUE(logged("move dorvel 796 0"));
  EXPECT_EQ(screen.server_rect("dorvel"), (shell::Rect{796, 0, 328, 40}));

  // Later starts only place it again: already there, it is shown and
  // raised, and nothing else happens.
  windows.clear_log();
  start_main(*app);
  loop.run_pending();
  EXPECT_EQ(screen.server_rect("dorvel"), (shell::Rect{796, 0, 328, 40}));
  EXPECT_TRUE(logged("show dorvel"));
  for (const std::string& line : windows.log()) EXPECT_TRUE(line.ends_with(" dorvel")) << line;
  EXPECT_FALSE(logged("move dorvel 796 0"));
}

TEST_F(MainStart, ThePageAskedSizeWinsAndAnEarlyRevealLeavesTheDelayedOneNothingToDo) {
  dorvel.record.requested_bounds.set({400, 120, 1});
  start_main(*app);  // the reveal delay is an hour here
  EXPECT_TRUE(logged("resize dorvel 400 120"));
  EXPECT_TRUE(parked()) << ::testing::PrintToString(screen.log());
  EXPECT_EQ(windows.is_visible("dorvel"), false);

  ipc::Call call{ipc::Request{"reveal_dorvel", nlohmann::json::object(), "dorvel"}, *app, ipc::Reply(&loop, &windows, "dorvel", 1)};
  EXPECT_TRUE(ipc::dispatch(std::move(call)));
  EXPECT_EQ(windows.is_visible("dorvel"), true);
  const auto placed = screen.server_rect("dorvel");
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(placed->x, 760);
  EXPECT_EQ(placed->width, 400);
  EXPECT_EQ(placed->height, 120);

  windows.hide("dorvel");
  windows.clear_log();
  windows::show_dorvel(*app);
  EXPECT_TRUE(windows.log().empty());
  EXPECT_EQ(windows.is_visible("dorvel"), false);
}

TEST_F(MainStart, WithoutADorvelWindowOnlyTheTasksStart) {
  windows.destroy_window("dorvel");
  windows.clear_log();
  start_main(*app);
  EXPECT_TRUE(state.main_started.load());
  EXPECT_TRUE(windows.log().empty());
}

}  // namespace
}  // namespace tamboa::app
