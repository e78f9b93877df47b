// The window diagnostics with the pointer log on: the own-window dump and
// its "caption n=" lines, the lines of a Dorvel window's events, and the
// paint check's lines, event and page script. A program of its own, as
// the log's setting is taken once per process.
#include "bridge/diag/log_writer.hpp"
#include "bridge/diag/window_log.hpp"
#include "desktop/native/dorvel/window_diagnostics.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tamboa::pointer {
namespace {

// Points the pointer log at a temporary file. The variable has to be set before the first log
// line, because that line fixes the setting for the whole process. An empty path means that no
// folder could be made, which SetUp reports as a failure.
std::string take_pointer_log() {
  const std::filesystem::path dir = testing::make_temp_folder("pointer");
  if (dir.empty()) return {};
  const std::string path = (dir / "pointer.log").string();
  ::setenv("TAM_BOA_POINTER_LOG", path.c_str(), 1);
  // This write makes the log take its setting now, so the variable can be removed again straight
  // afterwards.
  diag::window_log_line("tests start");
  ::unsetenv("TAM_BOA_POINTER_LOG");
  return path;
}
// As a namespace-scope constant it is initialised before a test body runs, and so before the code
// under test can write a first line with the log switched off.
const std::string pointer_log = take_pointer_log();

// The lines after the timestamp, from the first one after `mark`.
std::vector<std::string> lines_since(std::size_t mark) {
  // The mark is a byte offset into the file. The timestamp ends at the first blank; a line without
  // a blank is kept whole.
  std::vector<std::string> out;
  std::istringstream in(testing::read_bytes(pointer_log).substr(mark));
  for (std::string line; std::getline(in, line);) {
    const auto blank = line.find(' ');
    out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
  }
  return out;
}

// Runs each test against a visible main window at 100,0 with 328 × 40, the numbers that return in
// the expected lines. The pointer log is one file for the whole process, so every test notes its
// length at the start and reads only what was added since.
class WindowDiagnostics : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_FALSE(pointer_log.empty());
    mark = testing::read_bytes(pointer_log).size();
    shell::WindowRecord r;
    r.label = "dorvel";
    r.title = "Tam Boa";
    r.width = 328;
    r.height = 40;
    r.popup = true;
    ASSERT_FALSE(windows.create_window(r));
    windows.show("dorvel");
    windows.set_keep_above("dorvel", true);
    ASSERT_TRUE(screen.place_above("dorvel", {100, 0, 328, 40}));
    // The window's label is recorded as its attributes are applied.
    d.record.window_labels.set({{*screen.native_id("dorvel"), "dorvel"}});
  }

  std::vector<std::string> lines() { return lines_since(mark); }
  // The log has to be flushed before the file is read, or lines still waiting to be written would
  // be missed.
  std::string dorvel_log() {
    diag::flush_logs();
    return testing::read_bytes(config / "logs" / "dorvel.log");
  }

  std::size_t mark = 0;
  shell::FakeMainLoop loop;
  shell::FakeWindowShell windows;
  shell::FakeScreenShell screen{windows};
  place::DorvelShell d{loop, windows, screen, {}};
};

using Lines = std::vector<std::string>;

// All six windows get a "windows" line, but just two get a "caption" line as well. Windows 300 and
// 301 share a title and both have a caption, yet only the 900 × 620 one is listed; the empty
// window 303 and the captionless 304 are not. Rectangles are printed as left, top, right, bottom,
// so 50,60 with 900 × 620 reads 50,60,950,680.
TEST_F(WindowDiagnostics, TheDumpListsEachWindowAndACaptionLineForOwnWindowsThatHaveOne) {
  ASSERT_TRUE(pointer_log_on());
  // Id 256 is the main window's native id, which is how the first line gets its label from the
  // recorded labels; the other ids have none, and their label stays empty.
  screen.set_own_windows(std::vector<shell::OwnWindow>{
      {256, "Tam Boa", {100, 0, 328, 40}, true, true, true},
      {300, "Tam Boa · Settings", {50, 60, 900, 620}, false, false, true},
      {301, "Tam Boa · Settings", {50, 60, 600, 900}, false, false, true},
      {302, "Tam Boa · Connect", {0, 0, 800, 600}, false, false, true},
      {303, "Tam Boa", {0, 0, 0, 40}, false, false, true},
      {304, "Tam Boa", {10, 10, 200, 100}, false, false, false},
  });
  enum_own_windows(d, "click dorvel");
  EXPECT_EQ(lines(),
            (Lines{
                "windows reason=click dorvel label=dorvel title=Tam Boa rect=100,0,428,40 popup=1 above=1 caption=1",
                "windows reason=click dorvel label= title=Tam Boa · Settings rect=50,60,950,680 popup=0 above=0 "
                "caption=1",
                "windows reason=click dorvel label= title=Tam Boa · Settings rect=50,60,650,960 popup=0 above=0 "
                "caption=1",
                "windows reason=click dorvel label= title=Tam Boa · Connect rect=0,0,800,600 popup=0 above=0 "
                "caption=1",
                "windows reason=click dorvel label= title=Tam Boa rect=0,0,0,40 popup=0 above=0 caption=1",
                "windows reason=click dorvel label= title=Tam Boa rect=10,10,210,110 popup=0 above=0 caption=0",
                "caption n=1 reason=click dorvel label=dorvel title=Tam Boa rect=100,0,428,40 popup=1 above=1 "
                "hwnd=256",
                "caption n=2 reason=click dorvel label= title=Tam Boa · Settings rect=50,60,950,680 popup=0 above=0 "
                "hwnd=300",
            }));
  // The numbers go on through the run.
  log_caption(d, "next");
  EXPECT_EQ(lines().back(), "caption n=3 next");
}

// A list that cannot be read and a list without windows look the same in the log: no line at all,
// not even one with the reason.
TEST_F(WindowDiagnostics, AnEmptyOrUnreadableListWritesNothing) {
  screen.set_own_windows(std::nullopt);
  enum_own_windows(d, "settings-open");
  screen.set_own_windows(std::vector<shell::OwnWindow>{});
  enum_own_windows(d, "settings-open");
  EXPECT_EQ(lines(), Lines{});
}

// The same events are sent twice, first without a handler and then with one. The first round
// proves that the lines come from window_event and not from the fake shell.
TEST_F(WindowDiagnostics, ADorvelWindowsEventsGiveTheirLinesAndOthersNone) {
  windows.window_event_happens("dorvel", shell::WindowEventKind::moved);
  d.record.open = false;
  windows.window_event_happens("dorvel", shell::WindowEventKind::pressed);
  d.record.open = true;
  windows.window_event_happens("dorvel", shell::WindowEventKind::pressed);
  windows.window_event_happens("dorvel", shell::WindowEventKind::mapped);
  windows.window_event_happens("dorvel", shell::WindowEventKind::state_changed);
  windows.focus_changes("dorvel", true);
  windows.focus_changes("dorvel", false);
  EXPECT_EQ(lines(), Lines{});  // no handler yet

  // Connects the shell to the code under test.
  windows.on_window_event([this](const shell::WindowEvent& e) {
    window_event(d, e);
    return false;
  });
  shell::WindowRecord other;
  other.label = "settings";
  ASSERT_FALSE(windows.create_window(other));
  // A window other than a Dorvel one passes through the same handler and leaves no line.
  windows.window_event_happens("settings", shell::WindowEventKind::moved);
  // The answer to a press depends on this flag: closed gives "noactivate", open gives "default".
  // Both values are tried, each with a press of its own.
  d.record.open = false;
  windows.window_event_happens("dorvel", shell::WindowEventKind::moved);
  windows.window_event_happens("dorvel", shell::WindowEventKind::resized);
  windows.window_event_happens("dorvel", shell::WindowEventKind::pressed);
  d.record.open = true;
  windows.window_event_happens("dorvel", shell::WindowEventKind::pressed);
  windows.window_event_happens("dorvel", shell::WindowEventKind::mapped);
  windows.window_event_happens("dorvel", shell::WindowEventKind::state_changed);
  windows.focus_changes("dorvel", true);
  windows.focus_changes("dorvel", false);
  // Configure lines carry position and size, so cx and cy are 328 and 40, unlike the right and
  // bottom edges in the dump.
  EXPECT_EQ(lines(), (Lines{
                         "wnd msg=configure what=move x=100 y=0 cx=328 cy=40",
                         "wnd msg=configure what=size x=100 y=0 cx=328 cy=40",
                         "path=mouseactivate reply=noactivate",
                         "path=mouseactivate reply=default",
                         "wnd msg=map",
                         "wnd msg=window-state",
                         "wnd msg=focus in=1",
                         "wnd msg=focus in=0",
                     }));
}

// A map is the moment to look for a caption. When one is found it is logged and the decorations
// are switched off.
TEST_F(WindowDiagnostics, ADorvelWindowThatGotACaptionIsStrippedAfterItsMap) {
  screen.set_caption("dorvel", true);
  // Clears what SetUp left in the shell's log, so the entry found below stems from this event.
  windows.clear_log();
  window_event(d, {"dorvel", shell::WindowEventKind::mapped});
  EXPECT_EQ(lines(), (Lines{"wnd msg=map", "caption n=1 label=dorvel msg=map hwnd=256"}));
  const auto log = windows.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "decorated off dorvel"), log.end()) << ::testing::PrintToString(log);

  // A configure is no reason to look; nor is a strip already under way.
  const std::size_t before = lines().size();
  // The caption is still reported at this point, so a further look would add a caption line. Each
  // of the two events adds just its own "wnd" line, hence before + 2.
  window_event(d, {"dorvel", shell::WindowEventKind::moved});
  d.record.frame_strip_busy = true;
  window_event(d, {"dorvel", shell::WindowEventKind::focused});
  d.record.frame_strip_busy = false;
  EXPECT_EQ(lines().size(), before + 2);
  // Switching the decorations off does not change what the fake reports as a caption; that stays
  // as set_caption left it. A label without a window has no caption.
  EXPECT_TRUE(has_caption(d, "dorvel"));
  EXPECT_FALSE(has_caption(d, "settings"));
}

// One check leaves four traces: lines in the pointer log, the same lines in dorvel.log, an event
// for the page and a script run in the page.
TEST_F(WindowDiagnostics, ThePaintCheckWritesItsLinesEmitsTheEventAndAsksThePage) {
  // A dark screen; the page paints a light bar of 300 x 20 in the window.
  std::vector<std::uint8_t> image(std::size_t{1920} * 1080 * 4, 0);
  for (int y = 10; y < 30; ++y) {
    for (int x = 110; x < 410; ++x) {
      // A pixel takes four bytes, of which three are made light. The bar covers columns 110 to 409
      // and rows 10 to 29, all within the window, so the count is 300 × 20 = 6000.
      for (int c = 0; c < 3; ++c) image[(std::size_t{1920} * y + x) * 4 + c] = 230;
    }
  }
  screen.set_screen_image(1920, 1080, std::move(image));
  screen.set_opacity("dorvel", 255);
  // An input shape that is set but empty lets clicks through, which the check reports as
  // through=1. Without a shape it reports through=0, as the next test shows.
  windows.set_input_shape("dorvel", std::vector<shell::Rect>{});
  paint_check(d, 150);
  const Lines expected{
      "paint-native t=150 visible=1 through=1 alpha=255 rect=100,0,428,40",
      "paint-pixels n=6000 t=150",
      "paint-webview t=150 visible=1 bounds=0,0,328,40",
  };
  EXPECT_EQ(lines(), expected);
  const std::string log = dorvel_log();
  // Only the text and the line's end are compared, since dorvel.log puts its own prefix before
  // them.
  for (const std::string& line : expected) EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
  const auto events = windows.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, "dorvel-paint-check");
  EXPECT_EQ(events.back().payload_json, "150");
  const auto scripts = windows.scripts("dorvel");
  ASSERT_FALSE(scripts.empty());
  // The page measures its own rectangle and sends it back through the dorvel_log command, so the
  // script is checked by its text; no page runs here.
  EXPECT_NE(scripts.back().find("'paint-check t='+t+' rect='"), std::string::npos);
  EXPECT_NE(scripts.back().find("cmd:'dorvel_log'"), std::string::npos);
}

// A count of -1 marks a count that could not be made, apart from any real number of light pixels.
// The check goes on regardless and writes its other two lines, so two checks give six lines, with
// the pixel lines at index 1 and 4.
TEST_F(WindowDiagnostics, AWindowTooWideOrAScreenThatCannotBeReadCountsMinusOne) {
  ASSERT_TRUE(screen.place_above("dorvel", {0, 0, 2000, 40}));
  screen.set_screen_image(1920, 1080, {});
  paint_check(d, 150);
  ASSERT_TRUE(screen.place_above("dorvel", {0, 0, 328, 40}));
  screen.set_own_windows(std::nullopt);
  // A second screen shell over the same windows, with a DorvelShell of its own, makes the capture
  // fail without touching the fixture's d.
  shell::FakeScreenShell blind{windows};
  blind.set_capture_works(false);
  place::DorvelShell unseen{loop, windows, blind, {}};
  paint_check(unseen, 1000);
  const Lines got = lines();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], "paint-native t=150 visible=1 through=0 alpha=none rect=0,0,2000,40");
  EXPECT_EQ(got[1], "paint-pixels n=-1 t=150");
  EXPECT_EQ(got[4], "paint-pixels n=-1 t=1000");
}

// With the main window gone the check ends before it writes a line or sends the event.
TEST_F(WindowDiagnostics, WithoutTheMainWindowThereIsNoCheck) {
  windows.destroy_window("dorvel");
  paint_check(d, 150);
  EXPECT_EQ(lines(), Lines{});
  EXPECT_TRUE(windows.events().empty());
}

// The short waits replace the delays but not the labels: the checks still report 150 and 1000.
TEST_F(WindowDiagnostics, TheCheckThreadPostsTheTwoChecksInOrder) {
  // The thread only sleeps and posts: the checks run on the main thread.
  std::thread check([this] { paint_check_thread_main(d, {std::chrono::milliseconds(1), std::chrono::milliseconds(2)}); });
  // After the join both checks are posted and neither has run, which the empty event list proves.
  // Running the loop then carries out exactly two tasks, in the order they were posted.
  check.join();
  EXPECT_TRUE(windows.events().empty());
  EXPECT_EQ(loop.run_pending(), 2u);
  std::vector<std::string> payloads;
  for (const auto& e : windows.events()) {
    if (e.event == "dorvel-paint-check") payloads.push_back(e.payload_json);
  }
  EXPECT_EQ(payloads, (std::vector<std::string>{"150", "1000"}));
}

}  // namespace
}  // namespace tamboa::pointer
