// The status driver's rules over what a tick saw: which active window is a
// cover, how many ticks it takes, what the window does then, when the page
// counts as live, when the hour is over and when the pointer is followed.
#include "desktop/native/dorvel/driver_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tamboa::dorvel {
namespace {

using namespace std::chrono_literals;

// One 1920 × 1080 display at the origin, its panel taking the bottom 40 px.
std::vector<DisplayBox> one_display() {
  return display_boxes({{"", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}});
}

// Builds what a tick saw of one window, not the program's own. The tests vary the rectangle and
// the four flags; the id and the names stay fixed, so the expected fingerprint and hide line can
// be written out.
ForegroundInput active(shell::Rect rect, bool caption, bool frame, bool maximized, bool fullscreen) {
  shell::ActiveWindow w;
  // Shows up again as the upper 32 bits of the expected fingerprint.
  w.id = 0x2a;
  w.wm_class = "mpv";
  w.rect = rect;
  w.caption = caption;
  w.frame = frame;
  w.maximized = maximized;
  w.fullscreen = fullscreen;
  return {w, false, "mpv"};
}

// Rectangles are x, y, width, height, so the right edge is x + width: {8, 8, 1904, 1064} ends at
// 1912 and 1072, exactly 8 short of the display. The edges are held against the full 1080 px
// height, not the 1040 px work area.
TEST(CoverCandidate, AWindowCountsWithinEightPixelsOfEveryEdgeAndNotNine) {
  struct Case {
    shell::Rect rect;
    bool candidate;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, true},
      {{8, 8, 1904, 1064}, true},    // 8 px inside every edge
      {{9, 0, 1911, 1080}, false},   // 9 px inside the left edge
      {{0, 9, 1920, 1071}, false},   // the top
      {{0, 0, 1911, 1080}, false},   // the right
      {{0, 0, 1920, 1071}, false},   // the bottom
      {{-8, -8, 1936, 1096}, true},  // larger than the display
      {{1920, 0, 1920, 1080}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rect.x) + "," + std::to_string(c.rect.y) + " " + std::to_string(c.rect.width) +
                 "x" + std::to_string(c.rect.height));
    // With all four flags off the window has no caption or frame, so the rectangle alone decides.
    EXPECT_EQ(foreground_facts(active(c.rect, false, false, false, false), one_display()).candidate, c.candidate);
  }
}

// The rectangle is the whole display in each row, leaving the flags to decide. Without caption and
// frame the other two flags do not matter; with either of them, fullscreen must be set and
// maximized must not.
TEST(CoverCandidate, AFramedWindowCountsOnlyFullScreenAndNotMaximised) {
  struct Case {
    bool caption, frame, maximized, fullscreen, candidate;
  };
  const Case cases[] = {
      // No caption and no frame: whatever its state.
      {false, false, false, false, true},
      {false, false, true, false, true},
      {false, false, true, true, true},
      {false, false, false, true, true},
      // A caption or a frame: only full screen ("busy") and not maximised.
      {true, false, false, false, false},
      {true, false, true, false, false},
      {true, false, false, true, true},
      {true, false, true, true, false},
      {false, true, false, false, false},
      {false, true, false, true, true},
      {false, true, true, true, false},
      {true, true, false, true, true},
      {true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "caption=" << c.caption << " frame=" << c.frame << " max=" << c.maximized
                                      << " full=" << c.fullscreen);
    EXPECT_EQ(foreground_facts(active({0, 0, 1920, 1080}, c.caption, c.frame, c.maximized, c.fullscreen),
                               one_display())
                  .candidate,
              c.candidate);
  }
}

// Each window here fills the display, so it would be a cover but for the one thing changed about
// it.
TEST(CoverCandidate, TheDesktopAPanelAndTheProgramsOwnWindowsNeverCover) {
  ForegroundInput desktop = active({0, 0, 1920, 1080}, false, false, false, false);
  desktop.window.desktop_or_dock = true;
  EXPECT_FALSE(foreground_facts(desktop, one_display()).candidate);
  ForegroundInput own = active({0, 0, 1920, 1080}, false, false, false, true);
  own.own = true;
  EXPECT_FALSE(foreground_facts(own, one_display()).candidate);
  // driver_state_default() gives, despite its name, the facts of a tick that saw no window.
  EXPECT_EQ(foreground_facts(std::nullopt, one_display()), driver_state_default());
  ForegroundInput no_rect = active({0, 0, 1920, 1080}, false, false, false, false);
  // A window whose rectangle could not be read gives the same facts as no window at all, not
  // merely candidate = false.
  no_rect.window.rect.reset();
  EXPECT_EQ(foreground_facts(no_rect, one_display()), driver_state_default());
}

// The line writes rectangles as left, top, right, bottom: a window at 100, 50 of 800 × 600 reads
// 100,50,900,650. zoomed follows maximized, and quns is busy for a full-screen window and none
// otherwise.
TEST(CoverCandidate, TheFactsReadAsTheHideLineWritesThem) {
  const ForegroundFacts f = foreground_facts(active({0, 0, 1920, 1080}, false, false, false, true), one_display());
  EXPECT_EQ(cover_hide_line(f),
            "cover hide image=mpv class=mpv rect=0,0,1920,1080 monitor=0,0,1920,1080 work=0,0,1920,1040 zoomed=false "
            "style=none quns=busy");
  // Window id, width and height mixed into one number: 0x2a00000000 ^ 0x78000 ^ 0x438 =
  // 0x2a00078438. The left and top edges are 0 here and leave no trace.
  EXPECT_EQ(f.fingerprint, (0x2aull << 32) ^ (1920ull << 8) ^ 1080ull);
  const ForegroundFacts framed =
      foreground_facts(active({100, 50, 800, 600}, true, true, true, false), one_display());
  EXPECT_EQ(cover_hide_line(framed),
            "cover hide image=mpv class=mpv rect=100,50,900,650 monitor=0,0,1920,1080 work=0,0,1920,1040 "
            "zoomed=true style=caption,thickframe quns=none");
  // 0 is kept for facts that are no candidate, which is why a real fingerprint may never be 0.
  EXPECT_EQ(framed.fingerprint, 0u);
  EXPECT_EQ(driver_state_default().klass, "none");
  // A fingerprint that works out as 0 is 1.
  EXPECT_EQ(cover_fingerprint(0, 0, 0, 0, 0), 1u);
}

// count_cover_candidate keeps the last fingerprint and its count in the state and answers true
// from the fourth equal tick on. Each call stands for one tick, so the order of the calls is part
// of the test.
TEST(CoverHysteresis, TheSameWindowOnFourTicksInARowIsWantedAndAChangeStartsAgain) {
  DriverState st = driver_start_state({});
  const ForegroundFacts full = foreground_facts(active({0, 0, 1920, 1080}, false, false, false, true), one_display());
  EXPECT_FALSE(count_cover_candidate(st, full));
  EXPECT_FALSE(count_cover_candidate(st, full));
  EXPECT_FALSE(count_cover_candidate(st, full));
  EXPECT_TRUE(count_cover_candidate(st, full));
  EXPECT_EQ(st.candidate_count, 4);

  // The same window at another size is another fingerprint: the count restarts.
  const ForegroundFacts moved = foreground_facts(active({-4, 0, 1924, 1080}, false, false, false, true), one_display());
  // {-4, 0, 1924, 1080} still covers the display, but its width changes the fingerprint.
  EXPECT_FALSE(count_cover_candidate(st, moved));
  // 1 and not 0, because the tick that brought the new fingerprint counts as its first.
  EXPECT_EQ(st.candidate_count, 1);

  // One tick without it resets the count.
  for (int i = 0; i < 3; ++i) count_cover_candidate(st, full);
  // After three ticks one more would have been enough; a single tick without a window throws them
  // all away.
  EXPECT_FALSE(count_cover_candidate(st, driver_state_default()));
  EXPECT_EQ(st.candidate_count, 0);
  EXPECT_EQ(st.candidate_fingerprint, 0u);
  // The first tick after the reset, so the cover is not wanted yet even though the same window
  // came back.
  EXPECT_FALSE(count_cover_candidate(st, full));

  // The count stops at 255.
  for (int i = 0; i < 300; ++i) count_cover_candidate(st, full);
  // The count was 1 before these 300 ticks. Wrapping around instead of stopping would take it
  // through 0 to 3 again, and a cover that is still there would seem gone for those ticks.
  EXPECT_EQ(st.candidate_count, 255);
}

// Nothing happens unless a cover is wanted and hide_fullscreen is on. Then waiting cards come
// first and give the line, even for the desk style; without cards the desk style is left alone and
// the others are hidden.
TEST(CoverAction, HideLineOrNothing) {
  struct Case {
    bool wanted, hide_fullscreen, desk, cards;
    CoverAction action;
  };
  const Case cases[] = {
      {true, true, false, false, CoverAction::hide},
      // Cards waiting keep the line in sight, in any style.
      {true, true, false, true, CoverAction::line},
      {true, true, true, true, CoverAction::line},
      {true, true, true, false, CoverAction::none},
      {true, false, false, false, CoverAction::none},
      {true, false, true, true, CoverAction::none},
      {false, true, false, true, CoverAction::none},
      {false, true, false, false, CoverAction::none},
  };
  for (const Case& c : cases) {
    // The trace shows the four inputs as digits, so 1101 is the row with cards waiting and no desk
    // style.
    SCOPED_TRACE(::testing::Message() << c.wanted << c.hide_fullscreen << c.desk << c.cards);
    EXPECT_EQ(cover_action(c.wanted, c.hide_fullscreen, c.desk, c.cards), c.action);
  }
}

// The driver rests only when nothing it keeps can change without the
// screen's activity: a waiting card (whose page may hang), an hour's hiding
// that runs out, a cover or a count toward one keep it ticking.
TEST(DriverRest, OnlyWithoutCardsHidingCoverOrACountUnderWay) {
  struct Case {
    const char* what;
    bool cards;
    // Unix seconds: 0 is not hidden, and the largest value means hidden until shown again.
    std::uint64_t hidden_until;
    bool hidden_by_cover, line_cover;
    // 1 to 3 is a count under way and keeps the driver ticking. 0 and 4 do not, as from four on a
    // further tick decides nothing new.
    std::uint8_t count;
    bool rest;
  };
  const Case cases[] = {
      {"all quiet", false, 0, false, false, 0, true},
      {"a card waits", true, 0, false, false, 0, false},
      {"hidden for the hour", false, 1'800'000'000, false, false, 0, false},
      {"hidden until shown again", false, std::numeric_limits<std::uint64_t>::max(), false, false, 0, false},
      {"a cover hides the window", false, 0, true, false, 4, false},
      {"a cover shows the line", false, 0, false, true, 4, false},
      {"one tick toward a cover", false, 0, false, false, 1, false},
      {"three ticks toward a cover", false, 0, false, false, 3, false},
      {"a cover wanted but turned off", false, 0, false, false, 4, true},
  };
  for (const Case& c : cases) {
    // A fresh state for each row, so nothing carries over from the row before.
    DriverState st = driver_start_state({});
    st.hidden_by_cover = c.hidden_by_cover;
    st.line_cover = c.line_cover;
    st.candidate_count = c.count;
    EXPECT_EQ(driver_may_rest(st, c.cards, c.hidden_until), c.rest) << c.what;
  }
}

// The limit lies between 14.9 and 15.1 s since the heartbeat. A missing window is handed back; a
// page that is not live, a self-test pause or a hiding still running leaves things as they are.
TEST(PageLiveness, TheDriverKeepsAPageLiveOnlyWhileItsOwnHeartbeatIsRecent) {
  const std::int64_t beat = 1'000'000;
  // The common starting point: window there, page live, not paused, not hidden and a heartbeat at
  // this very moment, which gives refresh. Hiding is measured in Unix seconds, the heartbeat in
  // milliseconds on separate fields.
  const LivenessInput live{true, true, false, 0, 1'700'000'000, beat, beat};
  struct Case {
    const char* what;
    LivenessInput in;
    Liveness expected;
  };
  // Copies the live input and lets the row change the copy, so each row differs from a refreshed
  // page in one field.
  auto with = [&](auto edit) {
    LivenessInput in = live;
    edit(in);
    return in;
  };
  const Case cases[] = {
      {"14.9 s after the heartbeat", with([&](auto& in) { in.now_ms = beat + 14'900; }), Liveness::refresh},
      {"15.1 s after the heartbeat", with([&](auto& in) { in.now_ms = beat + 15'100; }), Liveness::stale},
      {"never beat", with([&](auto& in) { in.heartbeat_ms = 0; }), Liveness::stale},
      {"window gone", with([&](auto& in) { in.window_exists = false; }), Liveness::hand_back},
      {"page not live", with([&](auto& in) { in.page_live = false; }), Liveness::leave},
      {"self-test pause", with([&](auto& in) { in.selftest_paused = true; }), Liveness::leave},
      {"hidden for the hour", with([&](auto& in) { in.hidden_until = in.unix_now + 1; }), Liveness::leave},
      {"hidden until shown", with([&](auto& in) { in.hidden_until = std::numeric_limits<std::uint64_t>::max(); }),
       Liveness::leave},
      {"the hour's last second passed", with([&](auto& in) { in.hidden_until = in.unix_now; }), Liveness::refresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(liveness(c.in), c.expected);
  }
}

// Takes the end of the hiding first and the time now second. The second itself already counts as
// over, which agrees with the liveness row where hidden_until equals unix_now.
TEST(HiddenHour, OnlyAFiniteHidingWhoseSecondHasComeIsOver) {
  // 0 is below 5000 yet not over: it means that nothing was hidden, so there is no hour to end.
  EXPECT_FALSE(hour_over(0, 5000));
  EXPECT_FALSE(hour_over(5001, 5000));
  EXPECT_TRUE(hour_over(5000, 5000));
  EXPECT_TRUE(hour_over(3600, 5000));
  EXPECT_FALSE(hour_over(std::numeric_limits<std::uint64_t>::max(), 5000));
}

// The primary is an index, so 1 is RIGHT. The two differ in scale, place and size, so taking the
// wrong one changes the expected keys.
place::MonitorList two_displays() {
  place::MonitorList list;
  list.entries = {{"LEFT", 1, 0, 0, 1920, 1080}, {"RIGHT", 2, 1920, 0, 2560, 1440}};
  list.primary = 1;
  return list;
}

TEST(DriverKeys, SignatureLineAndPointerDisplay) {
  const place::MonitorList list = two_displays();
  // Names and sizes only: moving a display or changing its scale leaves this signature as it is.
  EXPECT_EQ(display_signature(list), "LEFT:1920x1080|RIGHT:2560x1440");
  EXPECT_EQ(line_key(*primary_or_first(list)), "line:1920:0:2560");
  // 4 px times the scale of 2. A scale that is not a number or lies below 1 counts as 1, so the
  // line does not get thinner than 4.
  EXPECT_EQ(line_height(list.entries[1]), 8);
  EXPECT_EQ(line_height({"X", std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 1}), 4);
  EXPECT_EQ(line_height({"X", 0.5, 0, 0, 1, 1}), 4);
  // The right and bottom edges belong to the next display or to none: 1919 is the last column of
  // LEFT, 1920 the first of RIGHT, and y = 1440 is already below RIGHT.
  EXPECT_EQ(display_at(list, 1919, 1079), std::optional<std::size_t>(0));
  EXPECT_EQ(display_at(list, 1920, 0), std::optional<std::size_t>(1));
  EXPECT_EQ(display_at(list, 1920, 1440), std::nullopt);
  EXPECT_EQ(display_at(list, -1, 0), std::nullopt);
}

// A key is text, so two equal keys mean that nothing relevant changed. Spot places are rounded,
// 10.4 to 10 and 20.6 to 21, and a missing part leaves its field empty: the four colons in a row
// hold three empty fields.
TEST(DriverKeys, TheDeskAndFollowKeysChangeWithEachOfTheirParts) {
  const place::MonitorList list = two_displays();
  EXPECT_EQ(desk_key("right", "left", "mouse", "", 1, {{"a", 10.4, 20.6, true}, {"b", 1, 2, false}}, list),
            "desk:right:left:mouse::1:a:10:21:true,b:1:2:false:LEFT,RIGHT");
  EXPECT_EQ(desk_key("stay", "right", "primary", "", std::nullopt, {}, list), "desk:stay:right:primary::::LEFT,RIGHT");
  const std::string base = follow_key("mouse", "", list.entries[0], 2, "attached", "medium", std::nullopt);
  // No value and 0.2 share a key, while 700 further down gives another.
  EXPECT_EQ(base, follow_key("mouse", "", list.entries[0], 2, "attached", "medium", 0.2));
  EXPECT_NE(base, follow_key("mouse", "", list.entries[1], 2, "attached", "medium", std::nullopt));
  EXPECT_NE(base, follow_key("mouse", "", list.entries[0], 1, "attached", "medium", std::nullopt));
  EXPECT_NE(base, follow_key("mouse", "", list.entries[0], 2, "floating", "medium", std::nullopt));
  EXPECT_NE(base, follow_key("mouse", "", list.entries[0], 2, "attached", "far", std::nullopt));
  EXPECT_NE(base, follow_key("mouse", "", list.entries[0], 2, "attached", "medium", 700.0));
  EXPECT_NE(base, follow_key("screen", "LEFT", list.entries[0], 2, "attached", "medium", std::nullopt));
  // The line and the follow key of one display must differ, or a change from one to the other
  // would go unnoticed.
  EXPECT_NE(base, line_key(list.entries[0]));
}

TEST(FollowHold, TheMoveWaitsFourHundredMillisecondsOnTheNewDisplayAndWhileCardsWaitOrTheUserTypes) {
  // Well away from the clock's zero: if the start of the wait were left at zero, ten seconds would
  // seem to have passed and the first call would not hold.
  const SteadyTime t0 = SteadyTime{} + 10s;
  DriverState st = driver_start_state(t0);
  // The first call for a display records its name and the time, and so holds by itself.
  EXPECT_TRUE(follow_held(st, "RIGHT", t0, false, false));
  EXPECT_EQ(st.follow_candidate, "RIGHT");
  EXPECT_TRUE(follow_held(st, "RIGHT", t0 + 399ms, false, false));
  EXPECT_FALSE(follow_held(st, "RIGHT", t0 + 400ms, false, false));
  // The 400 ms are long over, so the hold comes from the one flag that is set, here and in the
  // next call.
  EXPECT_TRUE(follow_held(st, "RIGHT", t0 + 900ms, true, false));
  EXPECT_TRUE(follow_held(st, "RIGHT", t0 + 900ms, false, true));
  // Another display starts the wait again.
  EXPECT_TRUE(follow_held(st, "LEFT", t0 + 1000ms, false, false));
  EXPECT_EQ(st.follow_candidate_since, t0 + 1000ms);
  // Counted from t0 + 1000ms, when LEFT was first seen, not from the earlier wait for RIGHT.
  EXPECT_FALSE(follow_held(st, "LEFT", t0 + 1400ms, false, false));
}

}  // namespace
}  // namespace tamboa::dorvel
