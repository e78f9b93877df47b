// Dragging and dropping the Dorvel window: the resting place as plain
// arithmetic, and the command, the watch and the drop handler over the
// recording shell.
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/dorvel/drag_drop.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/settings/load.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/temp_home.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tamboa::pointer {
namespace {

// The resting x runs from 16 to 1920 - 300 - 16 = 1604. A drop within 28 px of an end goes to that
// end: 40 is 24 from 16, 880 is 26 from 906. The side compares the window's middle with the
// area's: 700 + 150 = 850 is left of 960, while 810 + 150 = 960 is a tie and counts as right.
TEST(DropMath, DeskRestClampsSnapsAndPicksASide) {
  const place::WorkArea area{"A", 1, 0, 0, 1920, 1040};
  const place::WorkArea scaled{"S", 1.5, 0, 0, 1920, 1040};
  struct Case {
    const char* name;
    // A reference to one of the two areas above, so they must outlive the table.
    const place::WorkArea& area;
    double drop_x, drop_y, width, height, scale;
    double x, y;
    bool left;
  };
  // 300 × 118 at scale 1: minX 16, maxX 1604, minY 16, maxY 906.
  const Case cases[] = {
      {"near the left edge snaps left", area, 40, 500, 300, 118, 1, 16, 500, true},
      {"past the right edge is clamped to maxX", area, 1900, 500, 300, 118, 1, 1604, 500, false},
      {"the middle keeps its place, nearer the left", area, 700, 500, 300, 118, 1, 700, 500, true},
      {"the middle keeps its place, nearer the right", area, 900, 500, 300, 118, 1, 900, 500, false},
      {"exactly in the middle is right", area, 810, 500, 300, 118, 1, 810, 500, false},
      {"near the bottom snaps down", area, 700, 880, 300, 118, 1, 700, 906, true},
      {"above the top is clamped", area, 700, -50, 300, 118, 1, 700, 16, true},
      // Scale 1.5: margin 24, snap 42; 42 px from minX still snaps.
      {"42 px at scale 1.5 snaps", scaled, 66, 500, 450, 177, 1.5, 24, 500, true},
      {"43 px at scale 1.5 does not", scaled, 67, 500, 450, 177, 1.5, 67, 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeskRest rest = desk_rest(c.area, c.drop_x, c.drop_y, c.width, c.height, c.scale);
    EXPECT_DOUBLE_EQ(rest.x, c.x);
    EXPECT_DOUBLE_EQ(rest.y, c.y);
    EXPECT_EQ(rest.left, c.left);
  }
}

// The limit itself is no longer a nudge: 11 px passes, 12 does not. The distance is divided by the
// scale first, so 16 / 1.5 = 10.7 still passes.
TEST(DropMath, NudgesAreUnderTwelveLogicalPixels) {
  EXPECT_TRUE(is_nudge(100, 100, 111, 100, 1));
  EXPECT_FALSE(is_nudge(100, 100, 112, 100, 1));
  EXPECT_TRUE(is_nudge(100, 100, 116, 100, 1.5)) << "16 physical pixels are 10.7 logical";
  // Neither axis reaches 12 here, so this row fails if the axes are compared one by one instead of
  // as a straight distance.
  EXPECT_FALSE(is_nudge(100, 100, 109, 109, 1)) << "12.7 px diagonally";
}

// The drop's y is not even passed in: y comes from the gap name alone, 4, 10 or 36 times the
// scale. x is held between the display's left edge and its right edge less the window, 1920 - 328
// = 1592 on the first display and 3840 - 656 = 3184 on the second.
TEST(DropMath, FloatingRestKeepsOnlyTheHorizontalPlace) {
  const place::MonitorEntry display{"A", 1, 0, 0, 1920, 1080};
  const place::MonitorEntry scaled{"B", 2, 1920, 0, 1920, 1080};
  struct Case {
    const char* name;
    const place::MonitorEntry& display;
    double drop_x, window_width, scale;
    std::string gap;
    double x, y, centre;
  };
  const Case cases[] = {
      {"medium gap", display, 500, 328, 1, "medium", 500, 10, 664},
      {"far gap", display, 500, 328, 1, "far", 500, 36, 664},
      {"close gap", display, 500, 328, 1, "close", 500, 4, 664},
      {"half off the left is pulled on", display, -200, 328, 1, "medium", 0, 10, 164},
      {"half off the right is pulled on", display, 1800, 328, 1, "medium", 1592, 10, 1756},
      {"scale 2 doubles the gap and the half", scaled, 3700, 656, 2, "far", 3184, 72, 3512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixed 328 is the width at scale 1, which suits the last row too, as 656 / 2 = 328. The
    // centre is x plus half the physical width: 3184 + 328 = 3512.
    const FloatRest rest = float_rest(c.display, c.drop_x, c.window_width, 328, c.scale, c.gap);
    EXPECT_DOUBLE_EQ(rest.x, c.x);
    EXPECT_DOUBLE_EQ(rest.y, c.y);
    EXPECT_DOUBLE_EQ(rest.centre, c.centre);
  }
}

TEST(DropMath, TheDropEndLine) {
  EXPECT_EQ(drop_end_line("desk", 10, -20, 16, 906, true, "left", false),
            "drop-end style=desk from=10,-20 to=16,906 snapped=1 side=left nudge=0");
}

// Runs a whole drag on the test's own thread. desk_drag starts the move and hands its watch job to
// start_thread, which queues it here; the test then moves the window, runs the job and lets the
// main loop finish the drop.
class Dragging : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    shell::WindowRecord r;
    r.label = "dorvel";
    r.popup = true;
    // create_window answers with an error if there is one, so false means the window was made.
    ASSERT_FALSE(windows.create_window(r));
    // The second window is why one handled drop counts as two style events.
    shell::WindowRecord s;
    s.label = "settings";
    ASSERT_FALSE(windows.create_window(s));
    // A and B stand side by side, each with 40 px at the bottom outside its work area, so the
    // lowest resting y is 1040 - 118 - 16 = 906.
    screen.set_displays(std::vector<shell::ScreenDisplay>{{"A", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1},
                                                          {"B", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}, 1}},
                        0);
    // No button is held, so the watch finds the release without waiting.
    screen.set_pointer(shell::PointerState{});
    d.record.revealed = true;
    d.record.placement_request.set({300, 118, 0, 0, false, false});
    // Answering true tells desk_drag that the thread started, though the job waits in the queue
    // until a test runs it.
    d.seams.start_thread = [this](std::function<void()> job) {
      jobs.push_back(std::move(job));
      return true;
    };
    // An ofstream makes no folders, so settings() needs this one to exist.
    std::filesystem::create_directories(config);
    // The bottom right resting place on A, from which the drags with the desk style begin.
    window_at(1604, 906);
  }

  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is on disk before the next call reads it.
  void settings(const std::string& json) { std::ofstream(config / "ui.json") << json; }
  // Reads the file again on each call, so a check sees what was really saved.
  nlohmann::json ui() { return nlohmann::json::parse(testing::read_bytes(config / "ui.json")); }
  void window_at(int x, int y) { ASSERT_TRUE(screen.place_above("dorvel", {x, y, 300, 118})); }
  std::string dorvel_log() {
    // Lines may still be waiting in the writer; without the flush the read could miss them.
    diag::flush_logs();
    return testing::read_bytes(config / "logs" / "dorvel.log");
  }
  std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // Adds up the events of the whole test; nothing resets the count between two drops.
  std::size_t style_events() {
    std::size_t n = 0;
    for (const auto& e : windows.events()) n += e.event == "dorvel-style";
    return n;
  }

  // The person drags to (x, y) and lets go; the watch sees the release.
  void drag_to(int x, int y) {
    // Must come before window_at: the place the window has now becomes the "from" of the drop-end
    // line and the start for the nudge distance.
    ASSERT_EQ(desk_drag(d), std::nullopt);
    ASSERT_EQ(jobs.size(), 1u) << "one watch thread";
    window_at(x, y);
    auto job = std::move(jobs.front());
    // Emptied so that a second drag_to in the same test again finds exactly one job.
    jobs.clear();
    job();
    // The drop is finished on the main loop, so the checks after drag_to need this call.
    loop.run_pending();
  }

  // Members are built in this order: screen needs windows, and d needs all three.
  shell::FakeMainLoop loop;
  shell::FakeWindowShell windows;
  shell::FakeScreenShell screen{windows};
  place::DorvelShell d{loop, windows, screen, {}};
  std::vector<std::function<void()>> jobs;
};

// A drag that is not allowed also answers nullopt, as a started one does, so the flags, the queue
// and the shell's log are what tell the two apart.
TEST_F(Dragging, OnlyTheDeskStyleAndAFloatingDragMayMove) {
  const char* refused[] = {R"({"style": "attached"})", R"({"style": "floating", "dorvel": {"floatDrag": false}})"};
  for (const char* json : refused) {
    SCOPED_TRACE(json);
    settings(json);
    // Drops what the shell recorded before, so the empty log below speaks for this desk_drag
    // alone.
    screen.clear_log();
    EXPECT_EQ(desk_drag(d), std::nullopt);
    EXPECT_FALSE(d.record.drag_active.load());
    EXPECT_FALSE(d.record.pointer_active.load());
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(screen.log().empty());
  }
  // With no floatDrag in the settings a floating window may be dragged; it takes an explicit false
  // to stop it.
  settings(R"({"style": "floating"})");
  EXPECT_EQ(desk_drag(d), std::nullopt);
  EXPECT_TRUE(d.record.drag_active.load());
  EXPECT_TRUE(d.record.pointer_active.load());
  EXPECT_EQ(screen.log(), (std::vector<std::string>{"begin_move dorvel 30000"}));
  EXPECT_EQ(jobs.size(), 1u);
}

// The flags must not stay set after a failed start, as no watch was queued that could clear them
// later.
TEST_F(Dragging, AMoveThatCannotStartClearsTheFlagsAndAnswersTheError) {
  settings(R"({"style": "desk"})");
  screen.refuse_move("the pointer cannot be read");
  const auto error = desk_drag(d);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("pointer cannot be read"), std::string::npos) << *error;
  EXPECT_FALSE(d.record.drag_active.load());
  EXPECT_FALSE(d.record.pointer_active.load());
  EXPECT_TRUE(jobs.empty());
}

// 1700 lies past the right end and comes back to 1604, while 400 is far from both ends and stays.
// The unrelated "keep" and the spot of display B must survive the save, and deskHome turns from
// "right" to "stay".
TEST_F(Dragging, ADeskDropIsSnappedSavedAndLogged) {
  settings(R"({"style": "desk", "keep": 1, "dorvel": {"deskHome": "right", "deskSpots": [{"id": "B", "x": 2000, "y": 50, "left": true}]}})");
  drag_to(1700, 400);
  EXPECT_FALSE(d.record.drag_active.load());
  EXPECT_FALSE(d.record.pointer_active.load());
  EXPECT_EQ(*screen.server_rect("dorvel"), (shell::Rect{1604, 400, 300, 118}));
  const nlohmann::json saved = ui();
  EXPECT_EQ(saved["keep"], 1);
  EXPECT_EQ(saved["dorvel"]["deskHome"], "stay");
  EXPECT_EQ(saved["dorvel"]["deskSide"], "right");
  EXPECT_EQ(saved["dorvel"]["deskSpots"], nlohmann::json::parse(R"([{"id": "B", "x": 2000, "y": 50, "left": true},
                                                                     {"id": "A", "x": 1604, "y": 400, "left": false}])"));
  // The size stays as SetUp gave it; the fourth value goes from 0 to 1 with the saved drop.
  EXPECT_EQ(d.record.placement_request.get(), (place::PlacementRequest{300, 118, 0, 1, false, false}));
  EXPECT_EQ(place::last_display(d), "A");
  EXPECT_EQ(style_events(), 2u) << "once to each page";
  EXPECT_EQ(count(dorvel_log(), "drop-end style=desk from=1604,906 to=1604,400 snapped=1 side=right nudge=0"), 1u);

  // A second drop on the same display replaces its spot, at the end.
  drag_to(500, 500);
  EXPECT_EQ(ui()["dorvel"]["deskSpots"], nlohmann::json::parse(R"([{"id": "B", "x": 2000, "y": 50, "left": true},
                                                                   {"id": "A", "x": 500, "y": 500, "left": true}])"));
  EXPECT_EQ(ui()["dorvel"]["deskSide"], "left");
}

// 11 px is under the limit of 12, so the window returns to where the drag began. No settings
// change and no page is told, but the drop-end line is still written, with nudge=1.
TEST_F(Dragging, ANudgeGoesBackAndSavesNothing) {
  settings(R"({"style": "desk", "dorvel": {"deskHome": "left"}})");
  drag_to(1604 + 11, 906);
  EXPECT_EQ(*screen.server_rect("dorvel"), (shell::Rect{1604, 906, 300, 118}));
  EXPECT_EQ(ui()["dorvel"]["deskHome"], "left");
  EXPECT_FALSE(ui()["dorvel"].contains("deskSpots"));
  EXPECT_EQ(style_events(), 0u);
  EXPECT_NE(dorvel_log().find("drop-end style=desk from=1604,906 to=1604,906 snapped=0 side=left nudge=1"),
            std::string::npos);
}

// Eight spots are kept at most. D0 to D7 are saved already, so adding D8 pushes out D0, the one at
// the front, and D8 goes to the end. Its side is right because 8400 + 150 = 8550 lies past the
// display's middle, 8500.
TEST_F(Dragging, ADropOnANinthDisplayKeepsItsSpotAndTheNewestOthers) {
  std::vector<shell::ScreenDisplay> nine;
  nlohmann::json spots = nlohmann::json::array();
  for (int i = 0; i < 9; ++i) {
    nine.push_back({"D" + std::to_string(i), {i * 1000, 0, 1000, 1000}, {}, 1});
    // The JSON library reads a brace list of pairs that begin with a string as an object.
    if (i < 8) spots.push_back({{"id", "D" + std::to_string(i)}, {"x", i * 1000 + 100}, {"y", 100}, {"left", true}});
  }
  screen.set_displays(nine, 0);
  settings(nlohmann::json{{"style", "desk"}, {"dorvel", {{"deskSpots", spots}}}}.dump());
  drag_to(8400, 400);
  const auto kept = ui()["dorvel"]["deskSpots"];
  // Stops the test here if the size is wrong, since front() and back() must not be called on an
  // empty array.
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept.front()["id"], "D1");
  EXPECT_EQ(kept.back(), nlohmann::json::parse(R"({"id": "D8", "x": 8400, "y": 400, "left": false})"));
  // And a later placement in "stay" finds it.
  EXPECT_EQ(place::last_display(d), "D8");
}

TEST_F(Dragging, AWriteFailureMovesTheWindowButSendsAndLogsNothing) {
  // The logs need a folder of their own, because the configuration folder that normally holds them
  // is about to become unusable.
  const auto logs = home / "logs";
  ::setenv("TAM_BOA_LOG_DIR", logs.c_str(), 1);
  settings(R"({"style": "desk"})");
  // Started while the settings can still be read, as the style decides whether the drag may begin.
  ASSERT_EQ(desk_drag(d), std::nullopt);
  // The configuration folder is a file now: nothing can be saved there.
  const auto plain = home / "plain";
  // A path through a plain file cannot be opened by any user, so the save fails even where folder
  // permissions would not stop it.
  testing::write_bytes(plain, "not a folder");
  ::setenv("TAM_BOA_CONFIG_DIR", plain.c_str(), 1);
  window_at(1700, 500);
  auto job = std::move(jobs.front());
  job();
  loop.run_pending();
  EXPECT_EQ(*screen.server_rect("dorvel"), (shell::Rect{1604, 500, 300, 118}));
  EXPECT_EQ(style_events(), 0u);
  diag::flush_logs();
  const std::string log = testing::read_bytes(logs / "dorvel.log");
  EXPECT_NE(log.find("place reason=desk-drop"), std::string::npos) << log;
  EXPECT_EQ(log.find("drop-end"), std::string::npos) << log;
  // Still the 0 from SetUp: the request changes only with a drop that was saved.
  EXPECT_EQ(d.record.placement_request.get().desk_anchor, 0);
}

// x is held to 1920 - 328 = 1592 and y goes to the far gap, 36, whatever the height of the drop.
// What is saved is the middle, 1592 + 328 / 2 = 1756, not the left edge.
TEST_F(Dragging, AFloatingDropKeepsTheGapAndSavesTheCentre) {
  settings(R"({"style": "floating", "dorvel": {"floatGap": "far"}})");
  d.record.placement_request.set({328, 40, 0, 0, true, false});
  // Placed directly, since window_at and drag_to would give the window the desk size of 300 × 118.
  ASSERT_TRUE(screen.place_above("dorvel", {800, 10, 328, 40}));
  ASSERT_EQ(desk_drag(d), std::nullopt);
  ASSERT_TRUE(screen.place_above("dorvel", {1800, 700, 328, 40}));
  auto job = std::move(jobs.front());
  job();
  loop.run_pending();
  EXPECT_EQ(*screen.server_rect("dorvel"), (shell::Rect{1592, 36, 328, 40}));
  EXPECT_EQ(ui()["dorvel"]["floatX"], 1756);
  EXPECT_EQ(style_events(), 2u);
  EXPECT_NE(dorvel_log().find("drop-end style=floating from=1800,700 to=1592,36 snapped=0 side=none nudge=0"),
            std::string::npos);
}

TEST_F(Dragging, AButtonHeldPastTheCapEndsTheWaitWithOneTimeoutLine) {
  settings(R"({"style": "desk"})");
  // The watch runs on this thread in real time, so short timings keep drag_to from blocking for
  // long.
  d.record.drag_timings = {std::chrono::milliseconds(1), std::chrono::milliseconds(20)};
  shell::PointerState held;
  // Nothing releases the button during the test, so the cap alone can end the wait.
  held.left_down = true;
  screen.set_pointer(held);
  drag_to(700, 500);
  const std::string log = dorvel_log();
  EXPECT_EQ(count(log, "drop-timeout"), 1u);
  EXPECT_EQ(count(log, "drop-end style=desk"), 1u) << "handled where the window is";
  EXPECT_FALSE(d.record.drag_active.load());
}

}  // namespace
}  // namespace tamboa::pointer
