// The Dorvel window code over the recording shell: what it asks of the
// windows and the screen for each placement, size request and hit list.
#include "desktop/native/dorvel/click_through.hpp"
#include "main_window.hpp"
#include "desktop/native/dorvel/dorvel_commands.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/dorvel/keyboard_focus.hpp"
#include "desktop/native/dorvel/page_recovery.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"
#include "platform/runtime/doorbell.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/temp_home.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <fstream>

namespace tamboa::place {
namespace {

// Fixture that runs the window code against in-memory shells, so a test can set the displays,
// pointer, focus and compositor and then read back what was asked of them. Placement code is
// called directly on the test thread, which stands in for the main thread; work that the code
// posts there waits in the loop until the test calls run_pending. The record inside the shell
// object carries the state between calls, such as the reveal, the size request, the hit rectangles
// and typing.
class DorvelWindow : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_TRUE(testing_window::make_main_dorvel(windows));
    // Two displays that differ in origin and scale, so a mistake in either shows up: the primary
    // one at scale 1.5 starts at 0,0, and the second at scale 1 lies to its left with a negative x
    // and a y of 200.
    screen.set_displays(std::vector<shell::ScreenDisplay>{{"DP-1", {0, 0, 2560, 1440}, {}, 1.5},
                                                          {"HDMI-1", {-1920, 200, 1920, 1080}, {}, 1}},
                        0);
  }

  // Replaces the whole settings file. The stream is a temporary, so the text is flushed and closed
  // at the end of that statement, before the code under test can read it.
  void settings(const std::string& json) {
    std::filesystem::create_directories(config);
    std::ofstream(config / "ui.json") << json;
  }

  // Gives the position the display server holds, not the one that was requested. The result is
  // dereferenced unchecked, so the label must name a window that exists.
  shell::Rect rect(std::string_view label) { return *screen.server_rect(label); }

  // Counts one entry per receiving window, so an event sent to two pages counts twice.
  std::size_t events(std::string_view name) {
    const auto all = windows.events();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const auto& e) { return e.event == name; }));
  }

  // The order of these members matters: the screen is built on the windows, and the shell object
  // refers to all three before it. They are destroyed in reverse, so nothing outlives what it
  // refers to.
  shell::FakeMainLoop loop;
  shell::FakeWindowShell windows;
  shell::FakeScreenShell screen{windows};
  DorvelShell d{loop, windows, screen, {}};
};

TEST_F(DorvelWindow, BeforeTheRevealTheWindowIsParkedFarAway) {
  // Both sizes are out of range and are brought to the nearest limit: width 10 becomes 40 and
  // height 2000 becomes 720.
  place_dorvel(d, "dorvel", 10, 2000, false);
  // The park position is 8000 beyond the displays: -1920 - 8000 = -9920 across, counted from the
  // left edge of the left display, and 0 - 8000 = -8000 down.
  EXPECT_EQ(rect("dorvel"), (shell::Rect{-9920, -8000, 40, 720}));
  EXPECT_EQ(d.record.placement_request.get(), (PlacementRequest{40, 720, 0, 0, false, false}));
  screen.clear_log();
  // A size that is not a number is dropped before anything is recorded or moved, so the width of
  // 40 from the earlier request remains.
  place_dorvel(d, "dorvel", 328, NAN, false);
  EXPECT_TRUE(screen.log().empty());
  EXPECT_EQ(d.record.placement_request.get().width, 40);
}

TEST_F(DorvelWindow, AfterTheRevealItSitsOnTheChosenDisplay) {
  d.record.revealed = true;
  place_dorvel(d, "dorvel", 328, 40, false);
  // The window is centred with its width times the display scale: 328 * 1.5 = 492, half of that is
  // 246, and 1280 - 246 = 1034. The size itself is passed on unscaled.
  EXPECT_EQ(rect("dorvel"), (shell::Rect{1034, 0, 328, 40}));
  EXPECT_EQ(last_display(d), "DP-1");

  settings(R"({"style": "floating", "displayMode": "screen", "displayId": "HDMI-1",
               "dorvel": {"floatGap": "far", "floatDrag": true, "floatX": -1900}})");
  dorvel::store_display_mode(d, "screen", "HDMI-1");
  place_dorvel(d, "dorvel", 328, 40, true);
  // The far gap is 36 at scale 1, counted from the top of this display: 200 + 36 = 236. The window
  // ends at the display's left edge, -1920.
  EXPECT_EQ(rect("dorvel"), (shell::Rect{-1920, 236, 328, 40}));
  EXPECT_EQ(last_display(d), "HDMI-1");

  settings(R"({"style": "floating", "dorvel": {"floatGap": "far", "floatDrag": false, "floatX": -1900}})");
  dorvel::store_display_mode(d, "mouse", "");
  // A remembered display that is no longer in the list must not stop the placement; the window
  // falls back to DP-1.
  set_last_display(d, "unplugged");
  place_dorvel(d, "dorvel", 328, 40, true);
  // With dragging off the stored floatX has no effect and the window is centred again. The gap
  // grows with the display scale: 36 * 1.5 = 54.
  EXPECT_EQ(rect("dorvel"), (shell::Rect{1034, 54, 328, 40}));
}

// The page's size request places the window off the main thread, so the
// reveal can come on the main thread between that placement's decision to
// park and the park itself.
TEST_F(DorvelWindow, AParkDecidedBeforeTheRevealIsDroppedWhenItArrivesAfterIt) {
  // Waits at most about a second (500 turns of 2 ms) for the other thread to queue something, so a
  // missing post fails the check instead of hanging the test.
  const auto queued = [&] {
    for (int i = 0; i < 500 && loop.queued() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return loop.queued();
  };
  // Run from a second thread, the placement has to go through the main loop for each step, which
  // lets the test stop it between the decision and the move.
  std::thread size_request([&] { place_dorvel(d, "dorvel", 328, 40, false); });
  ASSERT_EQ(queued(), 1u) << "the display list is asked of the main thread";
  // Answers only the question about the displays. The thread then decides to park, because the
  // reveal has not happened yet, and posts that move.
  loop.run_pending();
  ASSERT_EQ(queued(), 1u) << "the park is posted to the main thread";
  d.record.revealed = true;
  // This call is on the main thread and takes effect at once, overtaking the park that is still in
  // the queue.
  place_dorvel(d, "dorvel", 328, 40, false);
  ASSERT_EQ(rect("dorvel"), (shell::Rect{1034, 0, 328, 40}));
  // Delivers the outdated park. Without this step the last check would pass even if the park were
  // still able to move the window.
  loop.run_pending();
  size_request.join();
  EXPECT_EQ(rect("dorvel"), (shell::Rect{1034, 0, 328, 40})) << "parked after the reveal";
}

TEST_F(DorvelWindow, ADragOnlyRecordsTheRequest) {
  d.record.revealed = true;
  place_dorvel(d, "dorvel", 328, 40, false);
  d.record.drag_active = true;
  // Clearing the log after the first placement means that whatever appears in it later was caused
  // by the call made during the drag.
  screen.clear_log();
  place_dorvel(d, "dorvel", 500, 60, true);
  EXPECT_TRUE(screen.log().empty());
  EXPECT_EQ(d.record.placement_request.get(), (PlacementRequest{500, 60, 0, 0, true, false}));
}

TEST_F(DorvelWindow, EveryModePlansMirrorsAndOtherModesHideThem) {
  settings(R"({"displayMode": "every"})");
  shell::WindowRecord mirror;
  // Only the third display's mirror window exists beforehand, so the test covers both cases: a
  // mirror that must still be created and one that only needs moving.
  mirror.label = "dorvel-3";
  mirror.popup = true;
  ASSERT_FALSE(windows.create_window(mirror));
  screen.set_displays(std::vector<shell::ScreenDisplay>{{"a", {0, 0, 1920, 1080}, {}, 1},
                                                        {"b", {1920, 0, 1920, 1080}, {}, 1},
                                                        {"c", {3840, 0, 1920, 1080}, {}, 1}},
                      0);
  d.record.revealed = true;
  place_dorvel(d, "dorvel", 328, 40, false);
  // Only the missing mirror gets a plan. Its x is the centre of the second display less half the
  // width: 1920 + 960 - 164 = 2716.
  EXPECT_EQ(d.record.mirror_plans.get(), (std::vector<MirrorPlan>{{"dorvel-2", 1920 + 960 - 164, 0, 328, 40}}));
  // The mirror that already exists is moved directly, to 3840 + 960 - 164 = 4636, and does not
  // appear in the plans.
  EXPECT_EQ(rect("dorvel-3"), (shell::Rect{3840 + 960 - 164, 0, 328, 40}));
  settings(R"({"displayMode": "primary"})");
  // Leaving the mode has to undo both halves: the pending plans are emptied, so no mirror is
  // created late, and the existing mirror is hidden rather than destroyed.
  place_dorvel(d, "dorvel", 328, 40, false);
  EXPECT_TRUE(d.record.mirror_plans.get().empty());
  EXPECT_EQ(windows.is_visible("dorvel-3"), false);
}

TEST_F(DorvelWindow, SetBoundsSkipsWhatIsAlreadyThere) {
  set_bounds(d, "dorvel", 100, 50, 328, 40, "place", d.record.reveal_generation());
  ASSERT_EQ(rect("dorvel"), (shell::Rect{100, 50, 328, 40}));
  EXPECT_EQ(d.record.stale_rect_labels.get(), std::vector<std::string>{"dorvel"});
  EXPECT_EQ(events("dorvel-rects-stale"), 1u);
  EXPECT_EQ(d.record.last_placed_x.get(), 100);
  // Emptied by hand so that a second mark by the next call would be noticed.
  d.record.stale_rect_labels.set({});
  screen.clear_log();
  // One pixel off in x and two in width counts as already there. No move is requested, and so the
  // page's rectangles stay valid and no stale event goes out.
  set_bounds(d, "dorvel", 101, 50, 330, 40, "place", d.record.reveal_generation());
  EXPECT_TRUE(screen.log().empty());
  EXPECT_TRUE(d.record.stale_rect_labels.get().empty());
  EXPECT_EQ(events("dorvel-rects-stale"), 1u);
  // Zero sizes are raised to 1 by 1, so a window is never asked to have no area.
  set_bounds(d, "dorvel", 0, 0, 0, 0, "place", d.record.reveal_generation());
  EXPECT_EQ(rect("dorvel"), (shell::Rect{0, 0, 1, 1}));
}

TEST_F(DorvelWindow, ARefusedMoveSendsNoStaleEvent) {
  screen.refuse_moves(true);
  set_bounds(d, "dorvel", 300, 300, 328, 40, "place", d.record.reveal_generation());
  // The move was attempted, which shows that the missing event comes from the refusal and not from
  // an early return.
  EXPECT_FALSE(screen.log().empty());
  EXPECT_EQ(events("dorvel-rects-stale"), 0u);
  EXPECT_TRUE(d.record.stale_rect_labels.get().empty());
}

TEST_F(DorvelWindow, MovingAMirrorMarksItsRectanglesStale) {
  shell::WindowRecord mirror;
  mirror.label = "dorvel-3";
  mirror.popup = true;
  ASSERT_FALSE(windows.create_window(mirror));
  set_bounds(d, "dorvel-3", 2000, 0, 328, 40, "mirror", d.record.reveal_generation());
  // Only the window that moved is marked; the main window's rectangles still match its position.
  EXPECT_EQ(d.record.stale_rect_labels.get(), std::vector<std::string>{"dorvel-3"});
  EXPECT_EQ(events("dorvel-rects-stale"), 2u) << "every Dorvel page hears it";
}

TEST_F(DorvelWindow, TheAttributesKeepTheWindowAboveWithoutFocusOrTaskBar) {
  apply_dorvel_attributes(d, "dorvel");
  // This is a copy of the window's state at this moment; later changes do not show in it, so the
  // window has to be read again after further calls.
  auto w = *windows.window("dorvel");
  EXPECT_FALSE(w.accept_focus);
  EXPECT_TRUE(w.keep_above);
  EXPECT_TRUE(w.skip_taskbar);
  EXPECT_FALSE(w.decorated);
  EXPECT_FALSE(w.resizable);
  EXPECT_EQ(d.record.prepared_windows.get().size(), 1u);
  screen.clear_log();
  // Preparing the window also subscribes to changes of the active window. Each change raises the
  // window again, since another window coming to the front could otherwise cover it.
  screen.active_window_changes();
  EXPECT_EQ(screen.log(), std::vector<std::string>{"raise dorvel"});
}

// Someone types in a terminal (window 0x77) when a question arrives: the
// window may take the keyboard but does not until the person clicks into
// the page, and gives it back to the terminal when the typing ends.
TEST_F(DorvelWindow, TypingTakesTheKeyboardOnlyOnAClickAndGivesItBack) {
  constexpr std::uint64_t terminal = 0x77;
  screen.set_focused(terminal);
  apply_dorvel_attributes(d, "dorvel");
  screen.clear_log();
  dorvel::set_dorvel_typing(d, true);
  // The typing request does its work on the main loop, so the checks below only mean something
  // once the queue has run.
  loop.run_pending();
  EXPECT_EQ(screen.focused_window(), terminal) << "the card took the keyboard on arrival";
  EXPECT_FALSE(windows.window("dorvel")->accept_focus) << "keys would reach the page unasked";
  EXPECT_TRUE(keyboard_wanted(d));

  // The keyboard is still wanted after a press on a mirror: the request stays open until the main
  // window's own page is pressed.
  page_pressed(d, "dorvel-2");
  EXPECT_EQ(screen.focused_window(), terminal) << "a mirror's page takes no keyboard";
  page_pressed(d, "dorvel");
  EXPECT_EQ(screen.focused_window(), screen.native_id("dorvel"));
  EXPECT_TRUE(windows.window("dorvel")->accept_focus);
  EXPECT_FALSE(keyboard_wanted(d));

  dorvel::set_dorvel_typing(d, false);
  loop.run_pending();
  EXPECT_EQ(screen.focused_window(), terminal);
  EXPECT_FALSE(windows.window("dorvel")->accept_focus);
  // The log prints the window id in decimal: 0x77 is 119.
  EXPECT_EQ(screen.log().back(), "focus window 119");

  // Without typing a press takes nothing.
  page_pressed(d, "dorvel");
  EXPECT_EQ(screen.focused_window(), terminal);

  // The person moved on to another window themselves: it keeps the focus.
  dorvel::set_dorvel_typing(d, true);
  take_keyboard(d);
  screen.set_focused(0x99);
  // Ending the typing gives the focus back only if the person has not chosen another window since,
  // so the focus found at this moment decides.
  dorvel::set_dorvel_typing(d, false);
  loop.run_pending();
  EXPECT_EQ(screen.focused_window(), std::optional<std::uint64_t>(0x99));

  // The window manager parked the focus on its own window meanwhile (as
  // openbox does when the focus went astray): that is no move of the
  // person's, so the terminal gets it back.
  constexpr std::uint64_t manager_holder = 0x20020b;
  // Marks the id as a window that is no application's. That is what separates this case from the
  // one above, where 0x99 was a real choice of the person's.
  screen.mark_not_client(manager_holder);
  screen.set_focused(terminal);
  dorvel::set_dorvel_typing(d, true);
  take_keyboard(d);
  screen.set_focused(manager_holder);
  dorvel::set_dorvel_typing(d, false);
  loop.run_pending();
  EXPECT_EQ(screen.focused_window(), terminal);

  // Parked there already before the click into the page: the terminal
  // that held the focus when the question came still gets it back.
  screen.set_focused(terminal);
  dorvel::set_dorvel_typing(d, true);
  // Runs the queued part of the typing request while the terminal still has the focus, so that the
  // terminal is remembered before the window manager's own window takes over.
  loop.run_pending();
  screen.set_focused(manager_holder);
  take_keyboard(d);
  EXPECT_EQ(screen.focused_window(), screen.native_id("dorvel"));
  dorvel::set_dorvel_typing(d, false);
  loop.run_pending();
  EXPECT_EQ(screen.focused_window(), terminal);
}

TEST_F(DorvelWindow, HitRectanglesCutTheWindowAndDecideClickThrough) {
  set_bounds(d, "dorvel", 0, 0, 680, 40, "place", d.record.reveal_generation());
  // The returned value is an error, so having one means the list was refused; the record keeps no
  // rectangles from it.
  EXPECT_TRUE(pointer::set_hit_rects(d, nlohmann::json("no")).has_value());
  EXPECT_TRUE(d.record.hit_rects_of("dorvel").empty());

  // The pointer is inside the 680 wide window but to the right of the hit rectangle, which ends at
  // 176 + 328 = 504.
  screen.set_pointer(shell::PointerState{600, 20});
  // The second rectangle has no width and is left out, so it adds nothing to the window's shape
  // below.
  ASSERT_FALSE(pointer::set_hit_rects(d, nlohmann::json{{176, 0, 328, 40}, {0, 0, 0, 40}}).has_value());
  // The cut and the first hit test are done on the main loop. Fresh rectangles also clear the
  // stale mark that the earlier set_bounds left.
  loop.run_pending();
  EXPECT_TRUE(d.record.stale_rect_labels.get().empty());
  EXPECT_EQ(windows.window("dorvel")->bounding_shape, (std::vector<shell::Rect>{{176, 0, 328, 40}}));
  EXPECT_EQ(click_through_state(d, "dorvel"), ClickThrough::on);
  EXPECT_EQ(screen.input_passes("dorvel"), true);

  // Now x 200 lies within 176 to 504, so the window must take clicks again.
  screen.set_pointer(shell::PointerState{200, 20});
  pointer::hit_test_closure(d, "dorvel");
  EXPECT_EQ(click_through_state(d, "dorvel"), ClickThrough::off);
  EXPECT_EQ(screen.input_passes("dorvel"), false);

  // The pointer is outside the rectangle again, but with the left button down. Letting clicks
  // through now would cut off a press that began on the window.
  screen.set_pointer(shell::PointerState{600, 20, true, false});
  pointer::hit_test_closure(d, "dorvel");
  EXPECT_EQ(click_through_state(d, "dorvel"), ClickThrough::off) << "a held button keeps the clicks";

  screen.set_pointer(shell::PointerState{600, 20});
  pointer::hit_test_closure(d, "dorvel");
  EXPECT_EQ(screen.input_passes("dorvel"), true);
  windows.set_input_shape("dorvel", std::nullopt);  // someone else gave the clicks back
  // The recorded state still says on, so a pass that compared only with its own record would do
  // nothing. It has to look at the window's actual input shape.
  pointer::hit_test_closure(d, "dorvel");
  EXPECT_EQ(screen.input_passes("dorvel"), true) << "repaired";

  // After a move the rectangles are not trusted until the page sends new ones.
  set_bounds(d, "dorvel", 1000, 0, 680, 40, "place", d.record.reveal_generation());
  // The pointer is at 600 within the moved window, where the old rectangles would say miss. With
  // stale rectangles the whole window counts as hit, so no click is lost.
  screen.set_pointer(shell::PointerState{1600, 20});
  EXPECT_TRUE(pointer::hit_test(d, "dorvel"));
}

// A still pointer over a settled window runs a pass only every half second;
// any movement, button, placement change or drag runs one at once.
TEST_F(DorvelWindow, APointerPassRunsOnlyWhenSomethingChangedOrItIsDue) {
  using namespace std::chrono_literals;
  // Time is passed in as a value, so the test moves the clock itself and never sleeps.
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  pointer::PollState state;
  windows.show("dorvel");  // a hidden window gets no timed passes
  screen.set_pointer(shell::PointerState{600, 20});
  EXPECT_TRUE(pointer::pass_wanted(d, state, t0)) << "the first tick";
  struct Step {
    const char* what;
    std::chrono::milliseconds at;
    std::function<void()> change;
    bool pass;
  };
  // The steps share one poll state and build on each other, so their order and times matter. From
  // 500 ms on, no gap between passes reaches half a second, so each later pass must come from its
  // change and not from the timer.
  const Step steps[] = {
      {"nothing changed", 20ms, [] {}, false},
      {"still nothing", 480ms, [] {}, false},
      {"half a second since the last pass", 500ms, [] {}, true},
      {"quiet again", 520ms, [] {}, false},
      {"the pointer moved", 540ms, [&] { screen.set_pointer(shell::PointerState{601, 20}); }, true},
      {"the left button went down", 560ms, [&] { screen.set_pointer(shell::PointerState{601, 20, true, false}); }, true},
      {"held without moving", 580ms, [] {}, false},
      {"released", 600ms, [&] { screen.set_pointer(shell::PointerState{601, 20}); }, true},
      {"a new size asked for", 620ms, [&] { d.record.placement_request.set({328, 120, 0, 0, false, false}); }, true},
      {"new bounds", 640ms, [&] { d.record.bounds_generation.fetch_add(1); }, true},
      {"a drag runs", 660ms, [&] { d.record.pointer_active = true; }, true},
      {"still dragging", 680ms, [] {}, true},
      {"the drag ended", 700ms, [&] { d.record.pointer_active = false; }, false},
  };
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(pointer::pass_wanted(d, state, t0 + step.at), step.pass) << step.what;
  }
}

// The poll slows down only over a compact bar, once the pointer has rested
// there; a movement, a drag or a card brings the fast period back.
TEST_F(DorvelWindow, ThePollSlowsOnlyWhileThePointerRestsOverTheCompactBar) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  // The pass check comes first because it notes the pointer's movement in the poll state, and
  // next_poll reads the resting time from there.
  const auto period = [&](pointer::PollState& s, std::chrono::milliseconds at) {
    pointer::pass_wanted(d, s, t0 + at);
    return pointer::next_poll(d, s, t0 + at, 20ms, 200ms);
  };
  d.record.placement_request.set({328, 40, 0, 0, false, false});
  // The bar covers x 476 to 804 and y 0 to 40; the distances further down are measured from these
  // edges.
  set_bounds(d, "dorvel", 476, 0, 328, 40, "place", d.record.reveal_generation());
  windows.show("dorvel");
  screen.set_pointer(shell::PointerState{600, 20});
  pointer::PollState state;
  EXPECT_EQ(period(state, 0ms), 20ms) << "just seen";
  EXPECT_EQ(period(state, 1990ms), 20ms) << "still for less than two seconds";
  EXPECT_EQ(period(state, 2000ms), 200ms) << "still for two seconds";
  screen.set_pointer(shell::PointerState{610, 20});
  EXPECT_EQ(period(state, 2200ms), 20ms) << "moved";
  // The rest is counted from the movement seen at 2200 ms, so 2100 ms have passed and the slow
  // period applies again.
  EXPECT_EQ(period(state, 4300ms), 200ms) << "resting again";
  d.record.pointer_active = true;
  EXPECT_EQ(period(state, 4500ms), 20ms) << "a drag";
  d.record.pointer_active = false;
  EXPECT_EQ(period(state, 7000ms), 200ms);
  // Only the requested size changes here, not the window's real bounds. The requested height alone
  // makes it count as a card, which keeps the fast period however long the pointer rests.
  d.record.placement_request.set({420, 260, 0, 0, false, false});
  EXPECT_EQ(period(state, 7200ms), 20ms) << "a card shows";
  EXPECT_EQ(period(state, 9500ms), 20ms) << "a card shows, the pointer resting";
  // Moving far from the window, then coming near it again.
  screen.set_pointer(shell::PointerState{600, 239});
  // The distance is taken from the real bottom edge: 239 - 40 = 199, still near enough for the
  // fast period.
  EXPECT_EQ(period(state, 9600ms), 20ms) << "moving, 199 px below the window";
  screen.set_pointer(shell::PointerState{600, 700});
  // Far away, the slow period applies at once, without two seconds of rest. At 700 - 40 = 660 px
  // the pointer is not about to reach the window.
  EXPECT_EQ(period(state, 9620ms), 200ms) << "moving far below it";
  screen.set_pointer(shell::PointerState{1100, 20});
  // The same holds sideways: 1100 - 804 = 296 px is far, while the 1000 - 804 = 196 px of the next
  // step is near.
  EXPECT_EQ(period(state, 9820ms), 200ms) << "moving far beside it";
  screen.set_pointer(shell::PointerState{1000, 20});
  EXPECT_EQ(period(state, 10020ms), 20ms) << "moving, 196 px beside it";
  windows.hide("dorvel");
  EXPECT_EQ(period(state, 10040ms), 200ms) << "no window shown";
}

// With a screen that reports its activity the poll rests instead of
// slowing down, and only when a pass could change nothing: a drag, a card
// or a pending height repair keep it polling.
TEST_F(DorvelWindow, ThePollRestsOnlyOverAStillCompactBarWithNoDragOrRepairPending) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  // As with the period, the pass check must run first so that the poll state knows of the latest
  // movement or button change.
  const auto rests = [&](pointer::PollState& s, std::chrono::milliseconds at) {
    pointer::pass_wanted(d, s, t0 + at);
    return pointer::poll_may_rest(d, s, t0 + at);
  };
  d.record.placement_request.set({328, 40, 0, 0, false, false});
  set_bounds(d, "dorvel", 476, 0, 328, 40, "place", d.record.reveal_generation());
  windows.show("dorvel");
  screen.set_pointer(shell::PointerState{600, 20});
  pointer::PollState state;
  EXPECT_FALSE(rests(state, 0ms)) << "just seen";
  EXPECT_FALSE(rests(state, 1990ms)) << "still for less than two seconds";
  EXPECT_TRUE(rests(state, 2000ms)) << "still for two seconds";
  screen.set_pointer(shell::PointerState{600, 20, true, false});
  EXPECT_FALSE(rests(state, 2100ms)) << "the button went down";
  EXPECT_FALSE(rests(state, 4000ms)) << "held for less than two seconds";
  // A held button does not prevent resting by itself. Pressing it only restarts the two seconds,
  // here from 2100 to 4100 ms.
  EXPECT_TRUE(rests(state, 4100ms)) << "held, still, for two seconds";
  screen.set_pointer(shell::PointerState{600, 20});
  EXPECT_FALSE(rests(state, 6200ms)) << "let go";
  EXPECT_TRUE(rests(state, 8200ms));
  d.record.pointer_active = true;
  EXPECT_FALSE(rests(state, 8300ms)) << "a drag";
  d.record.pointer_active = false;
  EXPECT_TRUE(rests(state, 10400ms));
  // A repair that is waiting for its time needs the poll to carry it out; if the poll rested over
  // a still pointer, nothing would finish it.
  d.record.height_mismatch_since.set(t0 + 10400ms);
  EXPECT_FALSE(rests(state, 10500ms)) << "a height repair pending";
  d.record.height_mismatch_since.set(std::nullopt);
  d.record.placement_request.set({420, 260, 0, 0, false, false});
  EXPECT_FALSE(rests(state, 10600ms)) << "a card shows";
  // By now the pointer has been still for far more than two seconds, so only the requested height
  // of 260 keeps the poll awake.
  EXPECT_FALSE(rests(state, 13000ms)) << "a card shows, the pointer resting";
}

TEST_F(DorvelWindow, ATallWindowWithoutRectanglesNeverLetsClicksThrough) {
  d.record.placement_request.set({328, 120, 0, 0, false, false});
  set_bounds(d, "dorvel", 0, 0, 328, 120, "place", d.record.reveal_generation());
  // The pointer is well outside the window. Even so a card that has not sent its rectangles yet
  // keeps its clicks, as nothing tells which parts are empty.
  screen.set_pointer(shell::PointerState{900, 900});
  pointer::hit_test_closure(d, "dorvel");
  EXPECT_EQ(click_through_state(d, "dorvel"), ClickThrough::off);
}

TEST_F(DorvelWindow, TheRegionIsAppliedOnlyWhenItChanges) {
  set_bounds(d, "dorvel", 0, 0, 328, 40, "place", d.record.reveal_generation());
  loop.run_pending();
  windows.clear_log();
  apply_window_region(d, "dorvel");
  const auto log = windows.log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& l) { return l.starts_with("set_bounding_shape"); }),
            0);
  screen.set_compositing(true);
  // Emptying the cache makes the next call work out the region afresh instead of finding it
  // unchanged.
  d.record.region_cache.set({});
  d.record.hit_rects.set({{"dorvel", {{0, 0, 100, 40}}}});
  windows.set_bounding_shape("dorvel", std::nullopt);
  apply_window_region(d, "dorvel");
  EXPECT_EQ(windows.window("dorvel")->bounding_shape, std::nullopt) << "a compositor paints transparently";
  // The box is still worked out and cached although no cut is made.
  EXPECT_EQ(d.record.region_cache.get()->box, (RegionBox{0, 0, 100, 40}));
}

// No compositor: the window shows only the page's painted outline, and
// when the display server lost the cut after a map or a configure, it is
// cut again.
TEST_F(DorvelWindow, WithoutACompositorTheWindowIsCutToThePaintedOutlineAndCutAgainWhenLost) {
  set_bounds(d, "dorvel", 0, 0, 680, 140, "place", d.record.reveal_generation());
  d.record.placement_request.set({680, 140, 0, 0, false, false});
  // Rectangles may come as objects with x, y, w and h, as here, or as arrays of four numbers, as
  // in other tests.
  const nlohmann::json rects = nlohmann::json::array({{{"x", 100}, {"y", 0}, {"w", 480}, {"h", 108}}});
  // The outline describes rounded corners in three bands: the top and bottom two rows are 2 px
  // narrower on each side, and the rows 2 to 106 have the full width. Together they fill the 108
  // px of the hit rectangle.
  const nlohmann::json outline = nlohmann::json::array(
      {{{"x", 102}, {"y", 0}, {"w", 476}, {"h", 2}}, {{"x", 100}, {"y", 2}, {"w", 480}, {"h", 104}},
       {{"x", 102}, {"y", 106}, {"w", 476}, {"h", 2}}});
  ASSERT_FALSE(pointer::set_hit_rects(d, rects, &outline));
  loop.run_pending();
  const std::vector<shell::Rect> cut{{102, 0, 476, 2}, {100, 2, 480, 104}, {102, 106, 476, 2}};
  EXPECT_EQ(windows.window("dorvel")->bounding_shape, cut) << "the shadow's room below the surface stays out";
  // The box takes its x range from the hit rectangle but its height from the whole window, 140 and
  // not 108.
  EXPECT_EQ(d.record.region_cache.get()->box, (RegionBox{100, 0, 480, 140}));

  // Without an outline the hit rectangles themselves.
  ASSERT_FALSE(pointer::set_hit_rects(d, rects));
  loop.run_pending();
  EXPECT_EQ(windows.window("dorvel")->bounding_shape, (std::vector<shell::Rect>{{100, 0, 480, 108}}));
  // Puts the outline back, so that the checks below start from the three-band cut.
  ASSERT_FALSE(pointer::set_hit_rects(d, rects, &outline));
  loop.run_pending();

  // Counts the shape requests for this window so far. Comparing counts shows whether a check asked
  // for a new cut, which the final shape alone would not tell.
  const auto shape_requests = [&] {
    const auto log = windows.log();
    return std::count_if(log.begin(), log.end(), [](const auto& l) { return l.starts_with("bounding_shape dorvel"); });
  };
  const auto before = shape_requests();
  check_window_region(d, "dorvel");
  EXPECT_EQ(shape_requests(), before) << "the shape held is the one applied";
  // The same pixels in other rectangles are the same shape.
  screen.override_bounding_shape("dorvel", std::vector<shell::Rect>{
      {102, 0, 476, 2}, {100, 2, 200, 104}, {300, 2, 280, 104}, {102, 106, 476, 2}});
  // The middle band is split at x 300 here, 200 + 280 = 480 wide as before. Comparing the lists
  // directly would see a difference and cut the window again on every check.
  check_window_region(d, "dorvel");
  EXPECT_EQ(shape_requests(), before);

  // The server now reports the whole 680 by 140 window, as if the cut had been lost. The check
  // must compare with this and not with its own cache, which still holds the right region.
  screen.override_bounding_shape("dorvel", std::vector<shell::Rect>{{0, 0, 680, 140}});
  check_window_region(d, "dorvel");
  EXPECT_EQ(shape_requests(), before + 1);
  EXPECT_EQ(windows.window("dorvel")->bounding_shape, cut);

  screen.set_compositing(true);
  check_window_region(d, "dorvel");
  EXPECT_EQ(shape_requests(), before + 1) << "a compositor paints transparently";
}

// The page's web process died while a card was up: the window goes back to
// the compact face without the dead card's keyboard or cut, and loads the
// page again.
TEST_F(DorvelWindow, ADeadPageLeavesTheCompactFaceAndLoadsAgain) {
  d.record.revealed = true;
  // Sets up a live card with its rectangles, keyboard and open flag, so that recovery has each of
  // these to undo.
  place_dorvel(d, "dorvel", 680, 452, false);
  const nlohmann::json rects = nlohmann::json::array({{100, 0, 480, 420}});
  ASSERT_FALSE(pointer::set_hit_rects(d, rects, &rects));
  dorvel::set_dorvel_typing(d, true);
  take_keyboard(d);
  d.record.open = true;
  loop.run_pending();
  // Only requests made by the recovery itself should be in the log that is searched for the
  // reload.
  windows.clear_log();

  dorvel::recover_page(d);
  loop.run_pending();
  EXPECT_FALSE(d.record.typing.load());
  EXPECT_FALSE(d.record.open.load());
  EXPECT_FALSE(windows.window("dorvel")->accept_focus);
  EXPECT_EQ(d.record.placement_request.get().width, 680);
  EXPECT_EQ(d.record.placement_request.get().height, 40);
  // The dead page can send no rectangles, so recovery supplies those of the compact face itself:
  // 328 wide, centred in the 680 px window at (680 - 328) / 2 = 176.
  EXPECT_EQ(windows.window("dorvel")->bounding_shape, (std::vector<shell::Rect>{{176, 0, 328, 40}}));
  const auto log = windows.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "reload dorvel"), log.end());
}

TEST_F(DorvelWindow, DisplayScreensUsesTheSettingsOrTheDorvelWindow) {
  // The JSON library writes object keys in alphabetical order, which is why height comes first;
  // the displays keep the order of the shell's list.
  EXPECT_EQ(dorvel::display_screens(d).dump(),
            R"([{"height":1440,"id":"DP-1","label":"DP-1 · 2560×1440","primary":true,"width":2560},)"
            R"({"height":1080,"id":"HDMI-1","label":"HDMI-1 · 1920×1080","primary":false,"width":1920}])");
  // Without the main window there is nothing to ask for displays, and the answer is an empty list
  // rather than an error.
  windows.destroy_window("dorvel");
  EXPECT_EQ(dorvel::display_screens(d).dump(), "[]");
}

// The bounds command runs as a task; the test thread is the main loop.
class BoundsCommand : public DorvelWindow {
 protected:
  // Starts the command on the runtime and serves the main loop until it ends. Waiting without
  // run_pending would hang, because the command needs work done on this thread. The lambda
  // captures nothing and takes its values as parameters, which live in the coroutine; the
  // references stay valid because this function does not return before done is set.
  void run(double w, double h, bool floating, std::uint64_t arrival = 0) {
    std::atomic<bool> done{false};
    runtime::spawn(rt.executor(), [](DorvelShell& d, std::atomic<bool>& done, double w, double h, bool floating,
                                     std::uint64_t arrival) -> runtime::Task<void> {
      co_await dorvel::set_dorvel_bounds(d, w, h, floating, arrival);
      done = true;
    }(d, done, w, h, floating, arrival));
    while (!done) {
      // Sleeps only when the queue was empty, so queued work is served promptly without spinning.
      if (loop.run_pending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  runtime::Runtime rt{runtime::RuntimeOptions{1, 1}};
  // The window must exist before tasks can run, so the base goes first. TearDown takes the
  // opposite order and joins the runtime before the base cleans up what a task might still use.
  void SetUp() override {
    DorvelWindow::SetUp();
    rt.start();
  }
  void TearDown() override {
    rt.stop();
    rt.join();
    DorvelWindow::TearDown();
  }
};

TEST_F(BoundsCommand, RequestsAreClampedPlacedAndNotRepeated) {
  d.record.revealed = true;
  run(1000, 10, false);
  // The request is clamped from 1000 by 10 to 720 by 40, and centred with the scaled width: 720 *
  // 1.5 / 2 = 540.
  EXPECT_EQ(rect("dorvel"), (shell::Rect{1280 - 540, 0, 720, 40}));
  EXPECT_EQ(d.record.bounds_generation.load(), 1u);
  run(1000, 10, false);
  EXPECT_EQ(d.record.bounds_generation.load(), 1u) << "unchanged";
  // The size is the same but the floating flag is part of the comparison, so the window is placed
  // again.
  run(1000, 10, true);
  EXPECT_EQ(d.record.bounds_generation.load(), 2u) << "another floating flag";
}

// A page turn's calls start as tasks together and may run in any order:
// the window keeps the size of the call the page made last, also when that
// call found the size already there.
TEST_F(BoundsCommand, ACallThePageMadeBeforeTheNewestPlacesNothing) {
  d.record.revealed = true;
  // The last argument is the place of the call in the page's order. Call 2 runs first here, so
  // call 1 arrives late and must be dropped.
  run(508, 307, false, 2);
  run(508, 194, false, 1);
  EXPECT_EQ(rect("dorvel").height, 307);
  EXPECT_EQ(d.record.last_bounds_request.get()->height, 307);
  EXPECT_EQ(d.record.bounds_generation.load(), 1u);

  run(508, 307, false, 4);  // unchanged, yet the newest
  // Call 4 changed nothing but still has to be remembered as the newest; otherwise call 3 would
  // pass as newer than 2 and shrink the window to 194.
  run(508, 194, false, 3);
  EXPECT_EQ(rect("dorvel").height, 307);
  EXPECT_EQ(d.record.bounds_generation.load(), 1u);

  run(508, 194, false, 5);
  EXPECT_EQ(rect("dorvel").height, 194);
  // The default order number 0 marks such a caller. It is not compared with the newest call, or it
  // would lose against 5.
  run(508, 307, false);  // a caller outside the pages' order is always placed
  EXPECT_EQ(rect("dorvel").height, 307);
}

TEST_F(BoundsCommand, AnOpenPageIsNeverShrunkBelowEightyPixels) {
  d.record.revealed = true;
  d.record.open = true;
  screen.clear_log();
  run(680, 72, false);
  // The request for 72 is dropped as a whole, not raised to 80: nothing is moved and the
  // generation stays at 0.
  EXPECT_TRUE(screen.log().empty());
  EXPECT_EQ(d.record.bounds_generation.load(), 0u);
}

TEST_F(BoundsCommand, ARefusedSizeEndsTheWaitAfterItsLimit) {
  d.record.revealed = true;
  screen.refuse_moves(true);
  const auto start = std::chrono::steady_clock::now();
  run(500, 60, false);
  // The command waits for the window to reach its new size, which cannot happen while moves are
  // refused. That run returns at all shows the wait is bounded.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(110));
  // The request is kept even though the screen refused it.
  EXPECT_EQ(d.record.placement_request.get().width, 500);
}

}  // namespace
}  // namespace tamboa::place

namespace tamboa::place {
namespace {

TEST(PlacementLog, ThePlaceLineRoundsPositionsAndSizes) {
  // Positions and sizes are rounded to the nearest whole number, -9920.4 to -9920 and 719.5 to
  // 720, while the scale keeps its fraction.
  EXPECT_EQ(place_line("park", "attached", "medium", -9920.4, -8000, 40, 719.5, 1.5),
            "place reason=park style=attached gap=medium x=-9920 y=-8000 w=40 h=720 scale=1.5");
  // A position that is not a number is written as 0, so the line stays readable.
  EXPECT_EQ(place_line("place", "floating", "far", NAN, 20, 328, 40, 1),
            "place reason=place style=floating gap=far x=0 y=20 w=328 h=40 scale=1");
}

// The pointer's motion alone wakes the resting driver only while it follows
// the pointer's display; any other activity always does. Both are counted.
TEST(DriverRest, MotionAloneWakesTheDriverOnlyWhileItFollowsThePointer) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    bool moved_only, follows, rings;
  };
  const Case cases[] = {
      {"motion, the window on its own display", true, false, false},
      {"motion, the window following the pointer", true, true, true},
      {"a key or a window", false, false, true},
      {"a key or a window, following the pointer", false, true, true},
  };
  runtime::Runtime rt{runtime::RuntimeOptions{1, 1}};
  rt.start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new record and bell for each case let the counters start at 0 and keep a ring from one
    // case from reaching the next.
    dorvel::DorvelRecord record;
    const auto bell = std::make_shared<runtime::Doorbell>(rt.executor());
    record.activity_bell.set(bell);
    record.driver_follows_pointer = c.follows;
    // The bell may ring here before anyone waits on it. The wait further down still has to see
    // that ring.
    dorvel::note_screen_activity(record, c.moved_only);
    EXPECT_EQ(record.pointer_motion.load(), c.moved_only ? 1u : 0u);
    EXPECT_EQ(record.screen_activity.load(), c.moved_only ? 0u : 1u);
    // -1 means the wait has not ended; the task then stores 1 for a ring or 0 when 100 ms passed
    // without one. The loop below keeps this variable alive until the task has written to it.
    std::atomic<int> rang{-1};
    runtime::spawn(rt.executor(),
                   [](std::shared_ptr<runtime::Doorbell> bell, std::atomic<int>& rang) -> runtime::Task<void> {
                     rang = co_await bell->wait_for(100ms) ? 1 : 0;
                   }(bell, rang));
    while (rang.load() < 0) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(rang.load() == 1, c.rings);
  }
  rt.stop();
  rt.join();
}

}  // namespace
}  // namespace tamboa::place
