// The window diagnostics in the running program under the test display:
// with TAM_BOA_POINTER_LOG set, a click on the Dorvel window writes the
// routing pass's "down" line and the dump of the program's own windows,
// which finds the Dorvel popup by its process on the real display server;
// its moves and maps get their lines too.
#include "probe_fixture.hpp"

#include <thread>

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_bytes;

class WindowDiagnosticsRun : public testing::ProbeFixture {};

TEST_F(WindowDiagnosticsRun, AClickOnTheDorvelWindowDumpsTheProgramsOwnWindows) {
  ASSERT_TRUE(display.ok());
  const auto pointer_log = home / "pointer.log";
  ASSERT_TRUE(start({{"TAM_BOA_POINTER_LOG", pointer_log.string()}})) << output();
  const auto ids = window_ids();
  ASSERT_TRUE(ids.contains("dorvel")) << output();
  const std::string dorvel = ids.at("dorvel");
  ASSERT_TRUE(eventually([&] { return map_state(dorvel) == "IsViewable"; }, 30s)) << output();
  ASSERT_TRUE(eventually([&] { return dorvel_log().find(" bounds-req ") != std::string::npos; }, 60s))
      << dorvel_log();
  // The window at rest, as a person's eye waits before a click: the same
  // place and size in two looks 500 ms apart (the page grows the bar once it
  // has painted, and the dump reports where the window is at the press).
  std::optional<ScreenBox> box;
  ASSERT_TRUE(eventually([&] {
    const auto first = window_box(dorvel);
    std::this_thread::sleep_for(500ms);
    box = window_box(dorvel);
    return first && box && *first == *box && box->y >= 0;
  }, 20s));
  const std::string x = std::to_string(box->x + box->width / 2), y = std::to_string(box->y + box->height / 2);
  tool({"/usr/bin/xdotool", "mousemove", "--sync", x, y});
  std::this_thread::sleep_for(200ms);
  tool({"/usr/bin/xdotool", "mousedown", "1"});
  std::this_thread::sleep_for(150ms);
  tool({"/usr/bin/xdotool", "mouseup", "1"});
  const auto has = [&](const std::string& part) { return read_bytes(pointer_log).find(part) != std::string::npos; };
  EXPECT_TRUE(eventually([&] { return has(" down path=poll through=0 inside=1\n"); }, 10s)) << read_bytes(pointer_log);
  // The dump found the popup by its process: its label, its place, no frame.
  const std::string dump = "windows reason=click dorvel label=dorvel title=";
  EXPECT_TRUE(eventually([&] { return has(dump); }, 10s)) << read_bytes(pointer_log);
  const std::string log = read_bytes(pointer_log);
  const auto at = log.find(dump);
  ASSERT_NE(at, std::string::npos);
  const std::string line = log.substr(at, log.find('\n', at) - at);
  const std::string rect = " rect=" + std::to_string(box->x) + "," + std::to_string(box->y) + "," +
                           std::to_string(box->x + box->width) + "," + std::to_string(box->y + box->height) + " ";
  EXPECT_NE(line.find(rect), std::string::npos) << line << " / " << rect;
  EXPECT_NE(line.find(" popup=1 "), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(" caption=0")) << line;
  EXPECT_EQ(log.find("caption n="), std::string::npos) << log;
  EXPECT_NE(log.find(" wnd msg=map\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" wnd msg=configure what="), std::string::npos) << log;
}

}  // namespace
}  // namespace tamboa
