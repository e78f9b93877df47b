// The Dorvel window keeping itself right in the running program: it steps
// aside for a window made full screen with wmctrl and comes back after it
// (as the line while a request waits), follows the pointer to the other
// RandR monitor, hides for an hour so a waiting hook falls back at once,
// and quits from its menu with exit code 0.
#include "probe_fixture.hpp"
#include "bridge/config/stored_bridge.hpp"

#include <nlohmann/json.hpp>

#include <signal.h>

#include <future>
#include <map>
#include <sstream>
#include <thread>

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::ChildResult;
using testing::ChildSpec;
using testing::eventually;
using testing::read_bytes;
using json = nlohmann::json;

constexpr const char* codex_bash =
    R"({"hook_event_name":"PermissionRequest","session_id":"c1","cwd":"/work/app",)"
    R"("tool_name":"Bash","tool_input":{"command":"npm test"},"tool_use_id":"call_1"})";

class DorvelDriverRun : public testing::ProbeFixture {
 protected:
  void open_program(json ui) {
    ASSERT_TRUE(display.ok());
    ui["setupFinished"] = true;
    std::ofstream(config / "ui.json", std::ios::trunc) << ui.dump();
    ASSERT_TRUE(start({{"TAM_BOA_TIMING_LOG", (home / "timing.log").string()}})) << output();
    const auto ids = window_ids();
    ASSERT_TRUE(ids.contains("dorvel")) << output();
    dorvel = ids.at("dorvel");
    ASSERT_TRUE(eventually([&] { return map_state(dorvel) == "IsViewable"; }, 30s)) << output();
    ASSERT_TRUE(eventually([&] { return dorvel_log().find(" bounds-req ") != std::string::npos; }, 60s))
        << dorvel_log();
  }

  // A borderless window (xev's, its decorations taken off through its Motif
  // hints), active; its id as xdotool prints it.
  std::string borderless_window(testing::SpawnedProcess& xev) {
    if (!xev.start({"/usr/bin/xev", "-name", "cover-me", "-event", "keyboard"},
                   {{"DISPLAY", display.display()}, {"PATH", "/usr/bin:/bin"}}, (home / "xev.out").string())) {
      return {};
    }
    std::string id;
    if (!eventually([&] {
          const std::string ids = tool({"/usr/bin/xdotool", "search", "--name", "cover-me"});
          id = ids.substr(0, ids.find('\n'));
          return !id.empty();
        }, 20s)) {
      return {};
    }
    tool({"/usr/bin/xprop", "-id", id, "-f", "_MOTIF_WM_HINTS", "32c", "-set", "_MOTIF_WM_HINTS", "2, 0, 0, 0, 0"});
    tool({"/usr/bin/xdotool", "windowactivate", "--sync", id});
    return id;
  }

  void full_screen(const std::string& id, bool on) {
    tool({"/usr/bin/wmctrl", "-i", "-r", id, "-b", std::string(on ? "add" : "remove") + ",fullscreen"});
  }

  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::future<ChildResult> codex_hook() {
    ChildSpec spec;
    spec.argv = {TAMBOA_HOOK_PROGRAM, "-e", "codex"};
    spec.env = {{"HOME", home.string()}, {"TAM_BOA_CONFIG_DIR", config.string()}, {"PATH", "/usr/bin:/bin"}};
    spec.stdin_bytes = codex_bash;
    spec.limit = 90s;
    return std::async(std::launch::async, [spec] { return testing::run_child(spec); });
  }

  // A Codex hook that waits on its card (before the page's first heartbeat
  // the bridge hands a request back at once).
  std::future<ChildResult> waiting_codex_hook() {
    for (int attempt = 0;; ++attempt) {
      auto hook = codex_hook();
      if (hook.wait_for(3s) == std::future_status::timeout || attempt == 10) return hook;
    }
  }

  std::string page_call(const std::string& cmd) {
    static int serial = 0;
    ++serial;
    const json message = {{"id", 930000 + serial}, {"cmd", cmd}, {"args", json::object()}};
    return call("v" + std::to_string(serial), "dorvel", message.dump());
  }

  std::string dorvel;
};

TEST_F(DorvelDriverRun, AFullScreenWindowHidesTheDorvelWindowUntilItLeavesFullScreen) {
  open_program({{"fullscreenDefault", 2}, {"dorvel", {{"hideFullscreen", true}}}});
  testing::SpawnedProcess xev;
  const std::string cover = borderless_window(xev);
  ASSERT_FALSE(cover.empty());
  full_screen(cover, true);
  ASSERT_TRUE(eventually([&] { return map_state(dorvel) == "IsUnMapped"; }, 10s)) << dorvel_log();
  std::this_thread::sleep_for(1s);
  const std::string hidden = dorvel_log();
  EXPECT_EQ(count(hidden, "cover hide "), 1u) << hidden;
  // xev names no class; its hints say no caption and no frame.
  EXPECT_NE(hidden.find("class=none rect=0,0,1280,800 monitor=0,0,1280,800 work=0,0,1280,800 zoomed=false "
                        "style=none quns=busy"),
            std::string::npos)
      << hidden;

  full_screen(cover, false);
  EXPECT_TRUE(eventually([&] { return map_state(dorvel) == "IsViewable"; }, 10s)) << dorvel_log();
  EXPECT_TRUE(eventually([&] { return dorvel_log().find("cover show hidden_ms=") != std::string::npos; }, 5s))
      << dorvel_log();
  // Coming back took no keyboard from the window in front.
  EXPECT_EQ(tool({"/usr/bin/xdotool", "getwindowfocus"}), cover + "\n");
}

TEST_F(DorvelDriverRun, WithARequestWaitingTheFullScreenWindowLeavesTheLineInSight) {
  open_program({{"fullscreenDefault", 2}, {"dorvel", {{"hideFullscreen", true}}}});
  auto hook = waiting_codex_hook();
  ASSERT_EQ(hook.wait_for(0s), std::future_status::timeout) << dorvel_log();
  // The card at rest before the cover comes.
  ASSERT_TRUE(eventually([&] { return read_bytes(home / "timing.log").find("paint ") != std::string::npos; }, 30s));
  std::this_thread::sleep_for(1s);
  testing::SpawnedProcess xev;
  const std::string cover = borderless_window(xev);
  ASSERT_FALSE(cover.empty());
  full_screen(cover, true);
  EXPECT_TRUE(eventually([&] { return window_box(dorvel) == ScreenBox{0, 0, 1280, 4}; }, 10s))
      << dorvel_log() << " " << (window_box(dorvel) ? window_box(dorvel)->height : -1);
  EXPECT_EQ(map_state(dorvel), "IsViewable");
  EXPECT_EQ(count(dorvel_log(), "cover hide "), 0u);
  full_screen(cover, false);
  EXPECT_TRUE(eventually([&] {
    const auto box = window_box(dorvel);
    return box && box->height > 4;
  }, 10s)) << dorvel_log();
  EXPECT_EQ(hook.wait_for(0s), std::future_status::timeout) << "the request still waits for its card";
  // Ending the program ends the wait; the hook's future would otherwise
  // hold the test until the hook's own limit.
  probe.stop(SIGTERM, 10s);
  EXPECT_EQ(hook.wait_for(20s), std::future_status::ready);
}

TEST_F(DorvelDriverRun, InMouseModeTheWindowFollowsThePointerToTheOtherMonitor) {
  ASSERT_TRUE(display.ok());
  // Two monitors side by side on the 1280 × 800 screen, the right one primary.
  tool({"/usr/bin/xrandr", "--setmonitor", "LEFT", "640/170x800/225+0+0", "none"});
  tool({"/usr/bin/xrandr", "--setmonitor", "*RIGHT", "640/170x800/225+640+0", "none"});
  tool({"/usr/bin/xdotool", "mousemove", "--sync", "900", "400"});
  open_program({{"displayMode", "mouse"}});
  ASSERT_TRUE(eventually([&] {
    const auto box = window_box(dorvel);
    return box && box->x + box->width / 2 >= 640;
  }, 10s));
  tool({"/usr/bin/xdotool", "mousemove", "--sync", "200", "400"});
  EXPECT_TRUE(eventually([&] {
    const auto box = window_box(dorvel);
    return box && box->x + box->width / 2 < 640;
  }, 10s)) << dorvel_log();
  EXPECT_NE(dorvel_log().find("place reason=follow"), std::string::npos) << dorvel_log();
}

// The page hangs (its web processes stopped): the driver keeps it live only
// while its own heartbeat is recent, so the waiting hook falls back once the
// page has been silent 15 s, not after the request's own limit.
TEST_F(DorvelDriverRun, AHungPagesWaitingHookFallsBackWithinSixteenSeconds) {
  open_program(json::object());
  auto hook = waiting_codex_hook();
  ASSERT_EQ(hook.wait_for(0s), std::future_status::timeout) << dorvel_log();
  const auto web = web_processes();
  ASSERT_FALSE(web.empty());
  for (pid_t pid : web) ::kill(pid, SIGSTOP);
  const auto status = hook.wait_for(16s);
  for (pid_t pid : web) ::kill(pid, SIGCONT);
  ASSERT_EQ(status, std::future_status::ready) << "the hung page kept the request waiting";
  const ChildResult got = hook.get();
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, "") << "the fallback: Codex asks in its own terminal";
}

TEST_F(DorvelDriverRun, HidingForAnHourHandsAWaitingRequestBackAndQuitEndsTheRunCleanly) {
  open_program(json::object());
  auto hook = waiting_codex_hook();
  ASSERT_EQ(hook.wait_for(0s), std::future_status::timeout) << dorvel_log();
  EXPECT_NE(page_call("hide_dorvel_for_hour").find(R"("ok":true)"), std::string::npos);
  ASSERT_EQ(hook.wait_for(5s), std::future_status::ready) << "the waiting hook did not fall back";
  const ChildResult got = hook.get();
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(eventually([&] { return map_state(dorvel) == "IsUnMapped"; }, 5s));

  // Sent without waiting for its result: the program ends before one comes.
  send("call quit dorvel " + json{{"id", 939999}, {"cmd", "quit_app"}, {"args", json::object()}}.dump());
  const auto end = probe.wait(20s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_NE(dorvel_log().find("exit reason=menu-quit"), std::string::npos) << dorvel_log();
  // A clean end: the next start finds no open run to report.
  EXPECT_FALSE(std::filesystem::exists(config / "run-open"));
  EXPECT_EQ(read_bytes(config / "crash.txt").find("previous-run-ended"), std::string::npos);
}

}  // namespace
}  // namespace tamboa
