// The status driver's ticks over the recording shell and the fake screen:
// the full-screen cover (hidden, or the line while a card waits) and its
// return, following the pointer's display, the hour's end and the page's
// liveness with the bridge, on a clock the test moves.
#include "bridge/diag/log_writer.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/page_liveness.hpp"
#include "desktop/native/app/status_driver.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "tests/support/run_task.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <sstream>

namespace tamboa::app {
namespace {

using namespace std::chrono_literals;

// The list is taken by value so that it lives in the coroutine's frame during the wait for the
// lock. The slot keeps the lock until the coroutine ends.
runtime::Task<void> put_cards(AppState& state, std::vector<Card> cards) {
  auto slot = co_await state.cards.lock();
  *slot = std::move(cards);
}

// Covers the whole 1920x1080 display with no caption or frame. Tests change a copy of it to get a
// window that must not count as full screen.
shell::ActiveWindow full_screen_video() {
  shell::ActiveWindow w;
  w.id = 0x900;
  w.wm_class = "mpv";
  w.rect = shell::Rect{0, 0, 1920, 1080};
  w.caption = false;
  w.frame = false;
  w.fullscreen = true;
  return w;
}

class StatusDriver : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Ticks place and announce the window only after the reveal, so it is set here. The last test
    // turns it off again.
    dorvel.record.revealed.store(true);
    windows.show("dorvel");
    state_ = dorvel::driver_start_state(now);
  }

  void write_ui(const std::string& json) {
    std::filesystem::create_directories(config);
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the next tick runs.
    std::ofstream(config / "ui.json") << json;
  }

  // One tick, the main thread's part pumped here; the clock moves 250 ms after it.
  void tick() {
    // Both clocks read the fixture's fields at the moment of the call. tick() moves only the
    // steady one; a test moves unix_now itself.
    dorvel::DriverClock clock{[this] { return now; }, [this] { return unix_now; }};
    auto done = boost::asio::co_spawn(runtime.executor(), dorvel::driver_tick(*app, state_, clock, lookups_),
                                      boost::asio::use_future);
    // The tick runs on the runtime's executor but needs this thread for its window work. Blocking
    // on the future without pumping would leave both sides waiting.
    ASSERT_TRUE(pump_until([&] { return done.wait_for(0s) == std::future_status::ready; }));
    // Rethrows an exception that ended the tick, so a failed tick does not pass for a finished
    // one.
    done.get();
    loop.run_pending();
    // Moved after the tick, so the first tick sees the start time, the second 250 ms later, the
    // third 500 ms later.
    now += 250ms;
  }

  std::string dorvel_log() {
    // Flushed first so that lines logged by the last tick are in the file when it is read.
    diag::flush_logs();
    std::ifstream in(config / "logs" / "dorvel.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  // Payloads are JSON text, so a string keeps its quotes: the word line is compared as "\"line\"".
  std::vector<std::string> events_named(const std::string& name) {
    std::vector<std::string> out;
    // Sent to every window; the Dorvel page's copy counts.
    for (const auto& e : windows.events()) {
      if (e.event == name && e.label == "dorvel") out.push_back(e.payload_json);
    }
    return out;
  }

  bool visible() { return windows.is_visible("dorvel") == std::optional<bool>(true); }

  std::int64_t ms(dorvel::SteadyTime t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  }


  // Starts at 1,000,000 ms, which leaves room for heartbeats set in the past: 14,900 ms earlier is
  // 985,100.
  dorvel::SteadyTime now = dorvel::SteadyTime{} + 1000s;
  std::uint64_t unix_now = 1'800'000'000;
  dorvel::DriverState state_;
  dorvel::DriverLookups lookups_;
};

TEST_F(StatusDriver, AFullScreenWindowHidesTheWindowOnTheFourthTickAndItComesBackAfter) {
  write_ui(R"({"fullscreenDefault":2,"dorvel":{"hideFullscreen":true}})");
  tick();  // a first placement, nothing covers yet
  screen.set_active_window(full_screen_video());
  tick();
  tick();
  tick();
  EXPECT_TRUE(visible()) << "three ticks are not enough";
  // The covered ticks fall at 250, 500, 750 and 1000 ms after the start, so the window hides 750
  // ms after the cover was first seen.
  tick();
  EXPECT_FALSE(visible());
  tick();
  tick();
  const std::string hidden = dorvel_log();
  // Two more covered ticks have run since the hiding, yet there is one line: the change is logged,
  // not the state.
  EXPECT_EQ(count(hidden, "cover hide "), 1u) << hidden;
  EXPECT_NE(hidden.find("cover hide image=none class=mpv rect=0,0,1920,1080 monitor=0,0,1920,1080 "
                        "work=0,0,1920,1040 zoomed=false style=none quns=busy"),
            std::string::npos)
      << hidden;

  screen.set_active_window(std::nullopt);
  // Hidden at 1000 ms and shown at 1750 ms, which gives the 750 in the log line. Coming back takes
  // a single uncovered tick.
  tick();
  EXPECT_TRUE(visible());
  const std::string shown = dorvel_log();
  EXPECT_NE(shown.find("cover show hidden_ms=750"), std::string::npos) << shown;
  EXPECT_EQ(count(shown, "cover show "), 1u);
  // Hiding and showing never took the keyboard.
  for (const auto& line : screen.log()) EXPECT_EQ(line.rfind("focus", 0), std::string::npos) << line;
  for (const auto& line : windows.log()) EXPECT_EQ(line.rfind("present", 0), std::string::npos) << line;
}

TEST_F(StatusDriver, WithTheSettingOffOrAFramedMaximisedWindowNothingHides) {
  screen.set_active_window(full_screen_video());
  // No ui.json exists yet, so the default applies. Six ticks are more than the four that would
  // hide the window.
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_TRUE(visible()) << "hideFullscreen is off by default";
  write_ui(R"({"fullscreenDefault":2,"dorvel":{"hideFullscreen":true}})");
  shell::ActiveWindow maximised = full_screen_video();
  // The rectangle still fills the display. Caption, frame and the maximised state are what set
  // this window apart from a full-screen one.
  maximised.caption = maximised.frame = true;
  maximised.fullscreen = false;
  maximised.maximized = true;
  screen.set_active_window(maximised);
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_TRUE(visible());
  EXPECT_EQ(count(dorvel_log(), "cover hide "), 0u);
}

TEST_F(StatusDriver, WhileACardWaitsTheCoverShrinksTheWindowToTheLineInsteadOfHidingIt) {
  write_ui(R"({"fullscreenDefault":2,"dorvel":{"hideFullscreen":true}})");
  Card card;
  card.id = "req_1";
  runtime_test::run_task(runtime.executor(), put_cards(state, {card}));
  screen.set_active_window(full_screen_video());
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_TRUE(visible());
  // Six covered ticks give one event, because the page is told when the cover changes and not on
  // each tick.
  EXPECT_EQ(events_named("dorvel-cover"), std::vector<std::string>{"\"line\""});
  const auto g = windows.geometry("dorvel");
  ASSERT_TRUE(g);
  // The line keeps the display's full width and is 4 high, against 40 for the whole window checked
  // further down.
  EXPECT_EQ(g->outer.width, 1920);
  EXPECT_EQ(g->outer.height, 4);

  EXPECT_EQ(count(dorvel_log(), "cover hide "), 0u);

  // The card answered under the full-screen window: now nothing waits, so
  // the window hides.
  runtime_test::run_task(runtime.executor(), put_cards(state, {}));
  // One tick is enough: the cover was established long ago, so the four-tick wait does not start
  // again when the card goes.
  tick();
  EXPECT_FALSE(visible());
  EXPECT_EQ(count(dorvel_log(), "cover hide "), 1u);
  // Full screen over: the window shows whole again, in the same tick.
  screen.set_active_window(std::nullopt);
  tick();
  EXPECT_TRUE(visible());
  // Hiding sent the page no event of its own; the list goes from the line straight to the whole
  // window.
  EXPECT_EQ(events_named("dorvel-cover"), (std::vector<std::string>{"\"line\"", "\"show\""}));
  const auto back = windows.geometry("dorvel");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->outer.height, 40);
}

TEST_F(StatusDriver, InMouseModeTheWindowFollowsThePointersDisplayAfterItRestedThere) {
  // The displays lie side by side and RIGHT begins at x 1920, so a pointer at x 100 is on LEFT and
  // one at 2500 is on RIGHT.
  screen.set_displays(std::vector<shell::ScreenDisplay>{{"LEFT", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1},
                                                        {"RIGHT", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}, 1}},
                      0);
  write_ui(R"({"displayMode":"mouse"})");
  dorvel::store_display_mode(dorvel, "mouse", "");
  screen.set_pointer(shell::PointerState{100, 100});
  tick();
  EXPECT_EQ(place::last_display(dorvel), "LEFT");
  EXPECT_EQ(events_named("screen-info").size(), 1u);

  screen.set_pointer(shell::PointerState{2500, 100});
  tick();  // 0 ms on the right display
  tick();  // 250 ms
  EXPECT_EQ(place::last_display(dorvel), "LEFT");
  EXPECT_TRUE(events_named("dorvel-relocate").empty());
  // The move comes once the pointer has been there for 500 ms, so a pointer that merely passes
  // through does not drag the window along.
  tick();  // 500 ms
  EXPECT_EQ(place::last_display(dorvel), "RIGHT");
  EXPECT_EQ(events_named("dorvel-relocate"), (std::vector<std::string>{"\"out\"", "\"in\""}));
  const auto g = windows.geometry("dorvel");
  ASSERT_TRUE(g);
  EXPECT_GE(g->outer.x, 1920);

  // While a card waits the window stays where it is.
  Card card;
  card.id = "req_2";
  runtime_test::run_task(runtime.executor(), put_cards(state, {card}));
  screen.set_pointer(shell::PointerState{100, 100});
  // These ticks see the pointer on LEFT for 0, 250, 500 and 750 ms. That is past the 500 ms rest,
  // so the waiting card is what keeps the window.
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(place::last_display(dorvel), "RIGHT");
  // The display list did not change: one announcement only.
  EXPECT_EQ(events_named("screen-info").size(), 1u);
}

// In agent mode the window goes to the display of the front card's agent
// window, picked as a jump picks it; without a card, or when no window
// fits, to the primary display.
TEST_F(StatusDriver, InAgentModeTheWindowGoesToTheDisplayOfTheFrontCardsAgentWindow) {
  screen.set_displays(std::vector<shell::ScreenDisplay>{{"LEFT", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1},
                                                        {"RIGHT", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}, 1}},
                      0);
  write_ui(R"({"displayMode":"agent"})");
  dorvel::store_display_mode(dorvel, "agent", "");
  // The pointer is on LEFT for the whole test, so a move to RIGHT cannot come from following it.
  screen.set_pointer(shell::PointerState{100, 100});
  lookups_.exe_of = [](std::int64_t pid) { return std::string(pid == 41 ? "codex" : "gedit"); };
  // Window 0x501 fits the card twice: its process is codex and its title holds "npm test". The
  // other two have neither.
  screen.top_windows().set_list(std::vector<shell::TopWindow>{
      {0x500, "notes.txt - gedit", 40}, {0x501, "codex: npm test", 41}, {0x502, "Tam Boa", 42}});
  screen.top_windows().set_rect(0x500, {100, 100, 800, 600});
  screen.top_windows().set_rect(0x501, {2400, 200, 800, 600});
  tick();
  EXPECT_EQ(place::last_display(dorvel), "LEFT") << "no card: the primary display";

  Card card;
  card.id = "req_1";
  card.agent_label = "Codex";
  card.title = "npm test";
  runtime_test::run_task(runtime.executor(), put_cards(state, {card}));
  // No resting time here, unlike mouse mode: the first tick with the card moves the window.
  tick();
  EXPECT_EQ(place::last_display(dorvel), "RIGHT");
  const auto g = windows.geometry("dorvel");
  ASSERT_TRUE(g);
  EXPECT_GE(g->outer.x, 1920);

  // The agent's window gone: back to the primary display.
  screen.top_windows().set_list(std::vector<shell::TopWindow>{{0x500, "notes.txt - gedit", 40}});
  // The card still waits, yet the window moves. In agent mode a waiting card does not pin it as it
  // does in mouse mode.
  tick();
  EXPECT_EQ(place::last_display(dorvel), "LEFT");
}

TEST_F(StatusDriver, AnHourOverShowsTheWindowAgainAndHidingUntilShownStays) {
  windows.hide("dorvel");
  // This value stands for no time at all, so a tick must not treat it as an hour that has run out.
  dorvel.record.hidden_until.store(dorvel::hidden_until_shown);
  tick();
  EXPECT_FALSE(visible());
  // One second short of the end. tick() leaves unix_now alone, so the time is not reached until
  // the test adds that second.
  dorvel.record.hidden_until.store(unix_now + 1);
  tick();
  EXPECT_FALSE(visible());
  unix_now += 1;
  tick();
  // Reaching the exact second is enough. The record goes back to 0, so nothing is left to run out
  // later.
  EXPECT_EQ(dorvel.record.hidden_until.load(), 0u);
  EXPECT_TRUE(visible());
}

TEST_F(StatusDriver, ThePageStaysLiveOnlyWhileItsHeartbeatIsUnderFifteenSecondsOld) {
  const auto bridge = bridge_in_slot();
  dorvel.record.page_live.store(true);
  // The tick reads the clock before moving it, so the heartbeat is exactly 14,900 ms old when
  // judged, and 15,100 ms in the next step.
  dorvel.record.page_heartbeat_ms.store(ms(now) - 14'900);
  tick();
  EXPECT_TRUE(bridge->page_alive.load());
  dorvel.record.page_heartbeat_ms.store(ms(now) - 15'100);
  tick();
  EXPECT_FALSE(bridge->page_alive.load()) << "a silent page stays live for ever";
  dorvel.record.page_heartbeat_ms.store(ms(now));
  tick();
  // Silence is not final: a fresh heartbeat makes the page live again on the next tick.
  EXPECT_TRUE(bridge->page_alive.load());

  // Hidden for the hour: left alone, so nothing waits for the hidden page.
  runtime_test::run_task(runtime.executor(), server::set_page_alive(*bridge, false));
  dorvel.record.hidden_until.store(unix_now + 3600);
  // The heartbeat is fresh, which made the page live a moment ago. The flag set to false by hand
  // can stay so only because of the hidden hour.
  dorvel.record.page_heartbeat_ms.store(ms(now));
  tick();
  EXPECT_FALSE(bridge->page_alive.load());
}

TEST_F(StatusDriver, AClosedWindowTakesThePageOutOnce) {
  const auto bridge = bridge_in_slot();
  dorvel.record.page_live.store(true);
  dorvel.record.page_heartbeat_ms.store(ms(now));
  tick();
  ASSERT_TRUE(bridge->page_alive.load());
  windows.destroy_window("dorvel");
  tick();
  // The tick that finds the window gone clears both the record's flag and the bridge's.
  EXPECT_FALSE(dorvel.record.page_live.load());
  EXPECT_FALSE(bridge->page_alive.load());
  // Made live again by someone else, a later tick does not clear it again.
  runtime_test::run_task(runtime.executor(), server::set_page_alive(*bridge, true));
  // page_live is already false by now, so this tick has no change to act on and leaves the
  // bridge's flag as it was set.
  tick();
  EXPECT_TRUE(bridge->page_alive.load());
}

TEST_F(StatusDriver, BeforeTheRevealNothingIsAnnouncedOrPlaced) {
  dorvel.record.revealed.store(false);
  windows.clear_log();
  tick();
  tick();
  EXPECT_TRUE(events_named("screen-info").empty());
  EXPECT_EQ(dorvel_log().find("place reason=follow"), std::string::npos);
}

}  // namespace
}  // namespace tamboa::app
