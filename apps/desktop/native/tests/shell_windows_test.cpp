// The desktop program's windows and pages under a display of their own,
// read as a person's tools read them (xwininfo, xprop, xdotool, import):
// the declared windows start hidden, their pages load from the embedded
// files, the Dorvel window is revealed after its delay, secondary windows
// hide when the window manager closes them, pages reach the command
// router only from the program's own origin, and the Dorvel window sits
// where its placement puts it, at the size its page asks for.
//
// The run is the program's own (app::run) with the test hooks of
// tests/probe. WebKitGTK runs here as it is, with no compositing or GL switch: Xvfb's
// software rendering was enough.
#include "probe_fixture.hpp"

#include <thread>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::read_bytes;

using ShellWindowsBase = testing::ProbeFixture;
using testing::declared_windows;

class ShellWindows : public ShellWindowsBase {};

TEST_F(ShellWindows, WindowsStartHiddenTheDorvelWindowIsRevealedAndClosedWindowsOnlyHide) {
  ASSERT_TRUE(display.ok());
  ASSERT_TRUE(start()) << output();
  const auto ids = window_ids();
  ASSERT_EQ(ids.size(), declared_windows.size()) << output();

  // Created hidden, every one of them, the Dorvel window included.
  for (const auto& [label, id] : ids) EXPECT_EQ(map_state(id), "IsUnMapped") << label;
  EXPECT_TRUE(eventually([&] { return page_finished("dorvel", "tamboa://app/"); }, 30s)) << diag_log();

  const std::string& dorvel = ids.at("dorvel");
  ASSERT_TRUE(eventually([&] { return map_state(dorvel) == "IsViewable"; }, 15s)) << output();
  // The settings and connect pages load at start; the others when their
  // window first shows.
  for (std::string_view label : {"settings", "connect"}) {
    EXPECT_TRUE(eventually([&] { return page_finished(label, "tamboa://app/" + std::string(label)); }, 30s))
        << label;
  }
  for (std::string_view label : {"onboard", "sounds", "card"}) {
    EXPECT_EQ(diag_log().find("page-load window=" + std::string(label) + " "), std::string::npos) << label;
  }
  const std::string info = tool({"/usr/bin/xwininfo", "-id", dorvel});
  // No window manager frame: undecorated, and no task bar lists it.
  EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
  EXPECT_NE(info.find("Absolute upper-left Y:  0\n"), std::string::npos) << info;
  const std::string state = tool({"/usr/bin/xprop", "-id", dorvel, "_NET_WM_STATE"});
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
  // Top of the stack: xwininfo lists the root's children topmost first.
  const std::string stack = tool({"/usr/bin/xwininfo", "-root", "-children"});
  const auto first = stack.find("children:\n");
  ASSERT_NE(first, std::string::npos) << stack;
  EXPECT_EQ(stack.substr(first + 10).find_first_not_of(' '), stack.substr(first + 10).find(dorvel)) << stack;
  for (const auto& [label, id] : ids) {
    if (label != "dorvel") {
      EXPECT_EQ(map_state(id), "IsUnMapped") << label;
    }
  }

  // No status icon of the indicator library's own: with no StatusNotifier
  // host on this display, the tray icon is simply not shown.
  EXPECT_EQ(tool({"/usr/bin/xwininfo", "-root", "-tree"}).find(R"(("tam-boa" "tam-boa"))"), std::string::npos);

  const std::string& card = ids.at("card");
  send("show card");
  ASSERT_TRUE(eventually([&] { return map_state(card) == "IsViewable"; }, 15s)) << output();
  EXPECT_TRUE(eventually([&] { return page_finished("card", "tamboa://app/card"); }, 30s)) << diag_log();
  keep_screenshot("shell_windows.png");

  // The window manager's close (openbox: Alt+F4 on the active window). A
  // press that comes before openbox has made the card active is lost, so
  // it is pressed again, as a person would.
  bool hidden = false;
  for (int attempt = 0; attempt < 5 && !hidden; ++attempt) {
    tool({"/usr/bin/xdotool", "windowactivate", "--sync", card});
    tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "alt+F4"});
    hidden = eventually([&] { return map_state(card) == "IsUnMapped"; }, 3s);
  }
  ASSERT_TRUE(hidden) << output();
  EXPECT_EQ(map_state(dorvel), "IsViewable");

  send("show card");
  EXPECT_TRUE(eventually([&] { return map_state(card) == "IsViewable"; }, 15s)) << output();
  EXPECT_TRUE(probe.running()) << output();
}

TEST_F(ShellWindows, PagesReachTheRouterOnlyFromTheOwnOrigin) {
  ASSERT_TRUE(display.ok());
  ASSERT_TRUE(start({{"TAM_BOA_PREVIEW", " Alert "}})) << output();
  for (const auto& [label, url] : declared_windows) send("load " + std::string(label));
  for (const auto& [label, url] : declared_windows) {
    ASSERT_TRUE(eventually([&] { return page_finished(label, url); }, 30s)) << label << "\n" << diag_log();
  }

  EXPECT_EQ(call("mode", "dorvel", R"({"id":900001,"cmd":"preview_mode","args":{}})"), R"({"ok":true,"value":"alert"})");
  EXPECT_EQ(call("typo", "dorvel", R"({"id":900002,"cmd":"preview_modes","args":{}})"),
            R"({"ok":false,"value":"Command preview_modes not found"})");
  EXPECT_EQ(call("missing", "dorvel", R"({"id":900003,"cmd":"set_dorvel_typing","args":{}})"),
            R"({"ok":false,"value":"invalid args `typing` for command `set_dorvel_typing`: command set_dorvel_typing missing required key typing"})");

  // Window controls are granted to the settings window alone.
  EXPECT_EQ(call("connect", "connect", R"({"id":900004,"cmd":"shell:window.isMaximized","args":{}})"),
            R"({"ok":true,"value":false})");
  EXPECT_EQ(call("refused", "connect", R"({"id":900005,"cmd":"shell:window.toggleMaximize","args":{}})"),
            R"({"ok":false,"value":"Command shell:window.toggleMaximize not allowed by ACL"})");
  EXPECT_EQ(call("granted", "settings", R"({"id":900006,"cmd":"shell:window.toggleMaximize","args":{}})"),
            R"({"ok":true,"value":null})");

  // Navigation off the origin is refused; the page stays where it was.
  send("navigate connect tamboa://elsewhere/connect");
  ASSERT_TRUE(eventually([&] { return output().find("navigation refused: window connect") != std::string::npos; }))
      << output();
  send("url connect");
  ASSERT_TRUE(eventually([&] { return line_after("url connect ").has_value(); })) << output();
  EXPECT_EQ(line_after("url connect "), "tamboa://app/connect");

  // A page of another origin in one of the program's windows: its message
  // is dropped, so its call is never answered.
  send("foreign card");
  ASSERT_TRUE(eventually([&] { return output().find("foreign card\n") != std::string::npos; })) << output();
  ASSERT_TRUE(eventually([&] { return diag_log().find("page-load window=card finished url=http://127.0.0.1:9/") !=
                                      std::string::npos; }, 20s))
      << diag_log();
  EXPECT_EQ(call("foreign", "card", R"({"id":900007,"cmd":"preview_mode","args":{}})", "quick-call"), "no reply");
  EXPECT_NE(output().find("page message dropped: window card is not on tamboa://app"), std::string::npos)
      << output();
}

TEST_F(ShellWindows, TheDorvelWindowIsAttachedAtTheTopCentreAndTakesTheSizeItsPageAsksFor) {
  ASSERT_TRUE(display.ok());
  ASSERT_TRUE(start()) << output();
  const auto ids = window_ids();
  ASSERT_TRUE(ids.contains("dorvel")) << output();
  const std::string& dorvel = ids.at("dorvel");
  ASSERT_TRUE(eventually([&] { return page_finished("dorvel", "tamboa://app/"); }, 30s)) << diag_log();
  ASSERT_TRUE(eventually([&] { return map_state(dorvel) == "IsViewable"; }, 15s)) << output();

  // Whatever size the page asked for at its reveal, the window is centred
  // at the top of the only (so the primary) monitor, 1280 wide.
  const auto centred = [&](int width) {
    return window_value(dorvel, "Width") == width &&
           window_value(dorvel, "Absolute upper-left X") == (1280 - width) / 2 &&
           window_value(dorvel, "Absolute upper-left Y") == 0;
  };
  EXPECT_TRUE(eventually([&] {
    const auto width = window_value(dorvel, "Width");
    return width && centred(*width);
  }, 5s)) << tool({"/usr/bin/xwininfo", "-id", dorvel});

  EXPECT_EQ(call("bounds", "dorvel",
                 R"({"id":900101,"cmd":"set_dorvel_bounds","args":{"width":400,"height":120,"floating":false}})"),
            R"({"ok":true,"value":null})");
  // The live page sizes itself again as its lists arrive, and its newest
  // request wins; whatever it holds, the window stays attached and centred.
  EXPECT_TRUE(eventually([&] {
    const auto width = window_value(dorvel, "Width");
    return width && centred(*width);
  }, 5s)) << tool({"/usr/bin/xwininfo", "-id", dorvel}) << dorvel_log();
}

}  // namespace
}  // namespace tamboa

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// The global shortcuts as a person presses them, the window state read
// with xwininfo.
class GlobalShortcuts : public ShellWindowsBase {};

TEST_F(GlobalShortcuts, CtrlShiftHHidesAndShowsTheDorvelWindow) {
  ASSERT_TRUE(display.ok());
  ASSERT_TRUE(start()) << output();
  const auto ids = window_ids();
  ASSERT_EQ(ids.count("dorvel"), 1u) << output();
  const std::string& dorvel = ids.at("dorvel");
  ASSERT_TRUE(eventually([&] { return map_state(dorvel) == "IsViewable"; }, 15s)) << output();

  tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+shift+h"});
  EXPECT_TRUE(eventually([&] { return map_state(dorvel) == "IsUnMapped"; }, 10s)) << output();
  tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+shift+h"});
  EXPECT_TRUE(eventually([&] { return map_state(dorvel) == "IsViewable"; }, 10s)) << output();
  EXPECT_TRUE(probe.running()) << output();
}

// xev prints the key events that reach its window: with no card on the
// page, Ctrl+Y is not taken from the focused program, while Ctrl+Shift+H is.
TEST_F(GlobalShortcuts, WithNoCardCtrlYReachesTheFocusedWindow) {
  ASSERT_TRUE(display.ok());
  ASSERT_TRUE(start()) << output();
  ASSERT_EQ(window_ids().count("dorvel"), 1u) << output();
  const fs::path xev_out = home / "xev.out";
  testing::SpawnedProcess xev;
  ASSERT_TRUE(xev.start({"/usr/bin/xev", "-name", "tamboa-keytest", "-event", "keyboard"},
                        {{"DISPLAY", display.display()}, {"PATH", "/usr/bin:/bin"}}, xev_out.string()));
  std::string id;
  ASSERT_TRUE(eventually(
      [&] {
        id = tool({"/usr/bin/xdotool", "search", "--name", "^tamboa-keytest$"});
        return !id.empty();
      },
      10s));
  id = id.substr(0, id.find('\n'));
  const auto reached = [&](std::string_view keysym) {
    return read_bytes(xev_out).find(keysym) != std::string::npos;
  };
  bool got_y = false;
  // A press that comes before openbox has focused the window is lost, so it
  // is pressed again, as a person would.
  for (int attempt = 0; attempt < 5 && !got_y; ++attempt) {
    tool({"/usr/bin/xdotool", "windowactivate", "--sync", id});
    tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+y"});
    got_y = eventually([&] { return reached("keysym 0x79, y"); }, 2s);
  }
  EXPECT_TRUE(got_y) << read_bytes(xev_out);
  tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+shift+h"});
  tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+y"});
  ASSERT_TRUE(eventually([&] {
    const auto text = read_bytes(xev_out);
    return text.find("keysym 0x79, y") != text.rfind("keysym 0x79, y");
  }, 5s));
  // The toggle's H never reached the window.
  EXPECT_FALSE(reached("keysym 0x48, H")) << read_bytes(xev_out);
  EXPECT_FALSE(reached("keysym 0x68, h")) << read_bytes(xev_out);
  EXPECT_TRUE(probe.running()) << output();
}


}  // namespace
}  // namespace tamboa
