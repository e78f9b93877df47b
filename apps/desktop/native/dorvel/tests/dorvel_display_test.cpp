// A real Dorvel window through the GTK shell under an X display of its own
// (Xvfb and openbox) split into two RandR monitors, read back with xwininfo
// and xprop and clicked with xdotool, through the probe program.
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_display.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <string>

namespace tamboa::place {
namespace {

class DorvelDisplay : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_TRUE(display.ok());
    // Two monitors side by side on the 1280 × 800 screen, the right one primary.
    ASSERT_EQ(tool({"/usr/bin/xrandr", "--setmonitor", "LEFT", "640/170x800/225+0+0", "none"}).exit_code, 0);
    ASSERT_EQ(tool({"/usr/bin/xrandr", "--setmonitor", "*RIGHT", "640/170x800/225+640+0", "none"}).exit_code, 0);
  }

  testing::ChildResult tool(std::vector<std::string> argv) {
    testing::ChildSpec spec;
    spec.argv = std::move(argv);
    spec.env = {{"DISPLAY", display.display()}, {"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}};
    return testing::run_child(spec);
  }

  // The probe's output; a failed run fails the test.
  std::string probe(const std::string& scenario, std::vector<std::pair<std::string, std::string>> more = {}) {
    testing::ChildSpec spec;
    spec.argv = {DORVEL_WINDOW_PROBE, scenario};
    spec.env = {{"DISPLAY", display.display()},
                {"PATH", "/usr/bin:/bin"},
                {"HOME", home.string()},
                {"TAM_BOA_CONFIG_DIR", config.string()},
                {"XDG_RUNTIME_DIR", home.string()},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    for (auto& [key, value] : more) spec.env[key] = value;
    spec.limit = std::chrono::seconds(90);
    const auto result = testing::run_child(spec);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    return result.out;
  }

  testing::TestDisplay display;
};

bool has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(DorvelDisplay, DisplayScreensListsBothMonitorsWithTheirLabels) {
  const std::string out = probe("screens");
  // Keys in name order, as the page gets every command's answer.
  EXPECT_TRUE(has(out, "screens [{\"height\":800,\"id\":\"LEFT\",\"label\":\"LEFT \u00b7 640\u00d7800\",\"primary\":false,"
                       "\"width\":640},{\"height\":800,\"id\":\"RIGHT\",\"label\":\"RIGHT \u00b7 640\u00d7800\","
                       "\"primary\":true,\"width\":640}]") ||
              has(out, "screens [{\"height\":800,\"id\":\"RIGHT\",\"label\":\"RIGHT \u00b7 640\u00d7800\","
                       "\"primary\":true,\"width\":640},{\"height\":800,\"id\":\"LEFT\",\"label\":\"LEFT \u00b7 "
                       "640\u00d7800\",\"primary\":false,\"width\":640}]"))
      << out;
}

TEST_F(DorvelDisplay, TheBoundsCommandAnswersOnceTheWindowHasTheSize) {
  const std::string out = probe("bounds");
  // Attached to the top of the primary (right) monitor, centred on it.
  EXPECT_TRUE(has(out, "start x=796 y=0 w=328 h=40")) << out;
  EXPECT_TRUE(has(out, "answered x=710 y=0 w=500 h=120")) << out;
  // GTK's own idea of the window follows: the attributes applied again later
  // keep the new size.
  EXPECT_TRUE(has(out, "settled x=710 y=0 w=500 h=120")) << out;
}

TEST_F(DorvelDisplay, SetBoundsFromAWorkerStopsWaitingForABusyMainThread) {
  const std::string out = probe("blocked");
  // The main thread is held busy; the caller gives up at its 100 ms limit
  // while it still is, and the move lands once the main thread is back.
  EXPECT_TRUE(has(out, "main-busy 1")) << out;
  EXPECT_TRUE(has(out, "returned x=796 y=0 w=328 h=40")) << out;
  EXPECT_TRUE(has(out, "later x=50 y=60 w=328 h=40")) << out;
  const auto at = out.find("returned-ms ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_GE(std::stol(out.substr(at + 12)), 100) << out;
}

TEST_F(DorvelDisplay, ClicksOutsideTheHitRectanglesReachTheWindowBelow) {
  const std::string out = probe("clicks");
  EXPECT_TRUE(has(out, "set_hit_rects ok=1")) << out;
  EXPECT_TRUE(has(out, "outside below=1 dorvel=0")) << out;
  EXPECT_TRUE(has(out, "inside below=1 dorvel=1")) << out;
  EXPECT_TRUE(has(out, "through free=1 held=0 after=1")) << out;
}

// A card that wants typing takes the keyboard only once the person clicks
// into it.
TEST_F(DorvelDisplay, TheWindowStaysAboveOutOfTheTaskBarAndTakesTheKeyboardOnlyWhenGiven) {
  const std::string out = probe("attributes");
  EXPECT_TRUE(has(out, "_NET_WM_STATE_ABOVE")) << out;
  EXPECT_TRUE(has(out, "_NET_WM_STATE_SKIP_TASKBAR")) << out;
  EXPECT_TRUE(has(out, "override yes")) << out;
  const auto typing = out.find("typing-xprop");
  const auto given = out.find("given-xprop");
  ASSERT_NE(typing, std::string::npos) << out;
  ASSERT_NE(given, std::string::npos) << out;
  EXPECT_TRUE(has(out.substr(0, typing), "Client accepts input or input focus: False")) << out;
  EXPECT_TRUE(has(out.substr(typing, given - typing), "Client accepts input or input focus: False")) << out;
  EXPECT_TRUE(has(out.substr(given), "Client accepts input or input focus: True")) << out;
  const auto xid = out.find("xid ");
  ASSERT_NE(xid, std::string::npos);
  const std::string id = out.substr(xid + 4, out.find('\n', xid) - xid - 4);
  EXPECT_TRUE(has(out, "focus " + id + "\n")) << out;
}

// The desk corner of the right (primary) monitor is (936, 744); the drag
// moves the window 400 px left and 300 px up, past the left margin, so it
// snaps to it.
TEST_F(DorvelDisplay, ADeskDragIsSavedAndTheNextStartComesUpThere) {
  std::filesystem::create_directories(config);
  testing::write_bytes(config / "ui.json", R"({"style": "desk"})");
  const std::string out = probe("drag");
  EXPECT_TRUE(has(out, "start x=936 y=744 w=328 h=40")) << out;
  EXPECT_TRUE(has(out, "drag started")) << out;
  EXPECT_TRUE(has(out, "ended-while-held 0")) << out;
  EXPECT_TRUE(has(out, "after x=656 y=444 w=328 h=40")) << out;
  const auto ui = nlohmann::json::parse(testing::read_bytes(config / "ui.json"));
  EXPECT_EQ(ui["dorvel"]["deskSpots"], nlohmann::json::parse(R"([{"id": "RIGHT", "x": 656, "y": 444, "left": true}])"));
  EXPECT_EQ(ui["dorvel"]["deskHome"], "stay");
  const std::string log = testing::read_bytes(config / "logs" / "dorvel.log");
  EXPECT_EQ(count(log, "drop-end "), 1u) << log;
  EXPECT_TRUE(has(log, "drop-end style=desk from=936,744 to=656,444 snapped=1 side=left nudge=0")) << log;

  const std::string again = probe("desk");
  EXPECT_TRUE(has(again, "placed x=656 y=444 w=328 h=40")) << again;
}

TEST_F(DorvelDisplay, AButtonHeldPastThirtySecondsEndsTheDrag) {
  std::filesystem::create_directories(config);
  testing::write_bytes(config / "ui.json", R"({"style": "desk"})");
  const std::string out = probe("hold");
  EXPECT_TRUE(has(out, "ended-while-held 1")) << out;
  const std::string log = testing::read_bytes(config / "logs" / "dorvel.log");
  EXPECT_EQ(count(log, "drop-timeout"), 1u) << log;
  EXPECT_EQ(count(log, "drop-end style=desk"), 1u) << log;
}

// Read back by Python's zlib and struct alone: "<w>x<h> type=<t> depth=<d>".
constexpr const char* png_reader = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, head = 8, b'', None
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    assert zlib.crc32(kind + body) == struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])[0]
    if kind == b'IHDR': head = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + n
w, h, depth, ctype = head[:4]
assert len(zlib.decompress(idat)) == h * (1 + w * 4)
print('%dx%d type=%d depth=%d' % (w, h, ctype, depth))
)";

TEST_F(DorvelDisplay, UnderThePointerLogADragLeavesPrivatePicturesOfTheScreen) {
  std::filesystem::create_directories(config);
  testing::write_bytes(config / "ui.json", R"({"style": "desk"})");
  const auto pointer_log = home / "pointer.log";
  probe("drag", {{"TAM_BOA_POINTER_LOG", pointer_log.string()}});
  const auto frames = config / "logs" / "pet-frames";
  EXPECT_EQ(testing::mode_of(frames), 0700u);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(frames)) {
    ++files;
    EXPECT_EQ(testing::mode_of(entry.path()), 0600u) << entry.path();
  }
  EXPECT_GE(files, 2u);
  for (const char* name : {"1-drag-0.png", "1-0.png"}) {
    const auto result = tool({"/usr/bin/python3", "-c", png_reader, (frames / name).string()});
    EXPECT_EQ(result.out, "328x40 type=6 depth=8\n") << name << result.err;
  }
  EXPECT_TRUE(has(testing::read_bytes(pointer_log), "frame drop=1 kind=drop ms=0 rect=656,444,984,484")) 
      << testing::read_bytes(pointer_log);
}

TEST_F(DorvelDisplay, EveryDisplayGetsAMirrorOneAfterAnother) {
  for (const char* name : {"LEFT", "RIGHT"}) ASSERT_EQ(tool({"/usr/bin/xrandr", "--delmonitor", name}).exit_code, 0);
  ASSERT_EQ(tool({"/usr/bin/xrandr", "--setmonitor", "ONE", "427/113x800/225+0+0", "none"}).exit_code, 0);
  ASSERT_EQ(tool({"/usr/bin/xrandr", "--setmonitor", "*TWO", "426/113x800/225+427+0", "none"}).exit_code, 0);
  ASSERT_EQ(tool({"/usr/bin/xrandr", "--setmonitor", "THREE", "427/113x800/225+853+0", "none"}).exit_code, 0);
  std::filesystem::create_directories(config);
  testing::write_bytes(config / "ui.json", R"({"displayMode": "every"})");
  testing::write_bytes(home / "primary.json", R"({"displayMode": "primary"})");
  const std::string out = probe("mirrors", {{"PROBE_PRIMARY_SETTINGS", (home / "primary.json").string()}});
  const auto at = out.find("made-ms ");
  ASSERT_NE(at, std::string::npos) << out;
  long first = 0, second = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "made-ms %ld %ld", &first, &second), 2) << out;
  EXPECT_GE(first, 250) << out;
  EXPECT_GE(second - first, 200) << "one mirror a pass, about 250 ms apart: " << out;
  // The main window on the primary display, a copy at each other one's
  // attached origin, each page told whether it is a mirror.
  EXPECT_TRUE(has(out, "dorvel x=476 y=0 w=328 h=40 viewable=1 mirror=0 plain=1")) << out;
  const bool one_two = has(out, "dorvel-2 x=50 y=0 w=328 h=40 viewable=1 mirror=1 plain=0") &&
                       has(out, "dorvel-3 x=903 y=0 w=328 h=40 viewable=1 mirror=1 plain=0");
  const bool two_one = has(out, "dorvel-2 x=903 y=0 w=328 h=40 viewable=1 mirror=1 plain=0") &&
                       has(out, "dorvel-3 x=50 y=0 w=328 h=40 viewable=1 mirror=1 plain=0");
  EXPECT_TRUE(one_two || two_one) << out;
  EXPECT_TRUE(has(out, "primary dorvel-2 viewable=0")) << out;
  EXPECT_TRUE(has(out, "primary dorvel-3 viewable=0")) << out;
  EXPECT_TRUE(has(out, "plans 0")) << out;
}

}  // namespace
}  // namespace tamboa::place
