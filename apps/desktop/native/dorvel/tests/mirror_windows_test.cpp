// The mirror pass over the recording shell: one mirror built or placed a
// pass, each a copy of the Dorvel window told that it is a mirror.
#include "desktop/native/dorvel/mirror_windows.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tamboa::dorvel {
namespace {

// Sets up three displays, a settings file that asks for mirrors, and a main window already
// revealed. The mirror passes are called by hand from the tests, so the state between two passes
// can be inspected.
class Mirrors : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    main.label = "dorvel";
    main.title = "Tam Boa";
    main.width = 328;
    main.height = 40;
    main.popup = true;
    main.transparent = true;
    main.keep_above = true;
    main.skip_taskbar = true;
    main.accept_focus = false;
    main.url = "tamboa://app/";
    main.web_process_group = "pages";
    ASSERT_FALSE(windows.create_window(main));
    // A mirror is copied from the record this seam returns. Returning nothing here is how a test
    // makes a build fail.
    d.seams.dorvel_record = [this] { return std::optional<shell::WindowRecord>(main); };
    // Scheduling is only counted, not carried out: no pass runs behind a test's back.
    d.seams.schedule_mirror_creation = [this] { ++scheduled; };
    // Three displays of one size stand side by side and the first is the primary, so mirrors are
    // due on b and c.
    screen.set_displays(std::vector<shell::ScreenDisplay>{{"a", {0, 0, 1920, 1080}, {}, 1},
                                                          {"b", {1920, 0, 1920, 1080}, {}, 1},
                                                          {"c", {3840, 0, 1920, 1080}, {}, 1}},
                        0);
    settings(R"({"displayMode": "every"})");
    d.record.revealed = true;
  }

  // Replaces the whole settings file. A test calls it again between passes to change the display
  // mode.
  void settings(const std::string& json) {
    std::filesystem::create_directories(config);
    std::ofstream(config / "ui.json") << json;
  }

  shell::WindowRecord main;
  shell::FakeMainLoop loop;
  shell::FakeWindowShell windows;
  // The screen shell is built over windows, and d over all three fakes, so the declaration order
  // here must stay: members are constructed in that order.
  shell::FakeScreenShell screen{windows};
  place::DorvelShell d{loop, windows, screen, {}};
  int scheduled = 0;
};

// Placing the main window plans both mirrors but builds none. A mirror's x centres 328 px on its
// display: 1920 + 960 - 164 = 2716 for b and 3840 + 960 - 164 = 4636 for c.
TEST_F(Mirrors, EachPassBuildsOneMirrorAtItsDisplaysAttachedOrigin) {
  place::place_dorvel(d, "dorvel", 328, 40, false);
  ASSERT_EQ(d.record.mirror_plans.get().size(), 2u);
  EXPECT_EQ(scheduled, 1);
  // The pass the scheduling posts (the real one sets this flag back first).
  d.seams.schedule_mirror_creation = {};
  d.record.mirror_pass_scheduled = true;

  create_mirror_window(d);
  ASSERT_TRUE(windows.exists("dorvel-2"));
  EXPECT_FALSE(windows.exists("dorvel-3")) << "one a pass";
  const shell::WindowRecord made = windows.window("dorvel-2")->record;
  EXPECT_EQ(made.title, "Tam Boa");
  // The window is created at 708 × 460 in the origin, and the plan's 328 × 40 rectangle is applied
  // afterwards. That is why the record and the server rectangle below differ.
  EXPECT_EQ(made.width, 708);
  EXPECT_EQ(made.height, 460);
  EXPECT_EQ(made.x, 0);
  EXPECT_EQ(made.y, 0);
  EXPECT_EQ(made.url, "tamboa://app/");
  EXPECT_TRUE(made.popup && made.transparent && made.keep_above && made.skip_taskbar && !made.accept_focus);
  EXPECT_EQ(made.start_script, "window.__tamBoaMirror = true;");
  EXPECT_EQ(*screen.server_rect("dorvel-2"), (shell::Rect{1920 + 960 - 164, 0, 328, 40}));
  EXPECT_EQ(windows.is_visible("dorvel-2"), true);
  EXPECT_EQ(d.record.mirror_plans.get(), (std::vector<place::MirrorPlan>{{"dorvel-3", 3840 + 960 - 164, 0, 328, 40}}));
  // A finished build clears both marks; a build flag left on would turn the next pass into a mere
  // reschedule.
  EXPECT_EQ(d.record.mirror_being_created.get(), std::nullopt);
  EXPECT_FALSE(d.record.mirror_build_active.load());

  create_mirror_window(d);
  ASSERT_TRUE(windows.exists("dorvel-3"));
  EXPECT_EQ(*screen.server_rect("dorvel-3"), (shell::Rect{3840 + 960 - 164, 0, 328, 40}));
  EXPECT_TRUE(d.record.mirror_plans.get().empty());
}

// The first plan for a label wins. Placing dorvel-2 at 2000,5 also removes its later plan at 9,9,
// which would otherwise shrink the window to 1 × 1 in a following pass. The plan for dorvel-3
// waits for its own pass.
TEST_F(Mirrors, AnExistingWindowIsPlacedAndADuplicatePlanGoesWithIt) {
  shell::WindowRecord r = mirror_window_record(main, "dorvel-2");
  ASSERT_FALSE(windows.create_window(r));
  d.record.mirror_plans.set({{"dorvel-2", 2000, 5, 328, 40}, {"dorvel-3", 4000, 5, 328, 40}, {"dorvel-2", 9, 9, 1, 1}});
  const auto before = windows.labels().size();
  create_mirror_window(d);
  EXPECT_EQ(windows.labels().size(), before) << "no second build";
  EXPECT_EQ(*screen.server_rect("dorvel-2"), (shell::Rect{2000, 5, 328, 40}));
  EXPECT_EQ(d.record.mirror_plans.get(), (std::vector<place::MirrorPlan>{{"dorvel-3", 4000, 5, 328, 40}}));
}

// The mode is changed between two passes while the plan for dorvel-3 is still waiting, so the
// second pass has to notice the new setting before it builds. The existing mirror is hidden, not
// destroyed.
TEST_F(Mirrors, LeavingTheEveryModeHidesThemAllAndForgetsThePlans) {
  place::place_dorvel(d, "dorvel", 328, 40, false);
  create_mirror_window(d);
  ASSERT_TRUE(windows.exists("dorvel-2"));
  settings(R"({"displayMode": "primary"})");
  create_mirror_window(d);
  // Work posted to the main loop has to run before the visibility is checked.
  loop.run_pending();
  EXPECT_FALSE(windows.exists("dorvel-3")) << "nothing more is built";
  EXPECT_TRUE(d.record.mirror_plans.get().empty());
  EXPECT_EQ(windows.is_visible("dorvel-2"), false);
}

// Without a main record there is nothing to copy. The plan stays for a later pass, and the build
// flag is released so that such a pass can get through.
TEST_F(Mirrors, AMirrorThatCannotBeBuiltKeepsItsPlan) {
  d.seams.dorvel_record = [] { return std::optional<shell::WindowRecord>(); };
  d.record.mirror_plans.set({{"dorvel-2", 2000, 5, 328, 40}});
  create_mirror_window(d);
  EXPECT_FALSE(windows.exists("dorvel-2"));
  EXPECT_EQ(d.record.mirror_plans.get().size(), 1u);
  EXPECT_FALSE(d.record.mirror_build_active.load());
}

// The flag stands for a build still under way. The pass leaves the window alone and asks once for
// another pass instead of building inside the first.
TEST_F(Mirrors, APassInsideABuildOnlyReschedules) {
  d.record.mirror_plans.set({{"dorvel-2", 2000, 5, 328, 40}});
  d.record.mirror_build_active = true;
  create_mirror_window(d);
  EXPECT_FALSE(windows.exists("dorvel-2"));
  EXPECT_EQ(scheduled, 1);
}

}  // namespace
}  // namespace tamboa::dorvel
