// The desktop program's own run under a display of its own, driven through
// the probe program (tests/probe): a command file the test appends to,
// answers on stdout, and the window state read as a person's tools read it
// (xwininfo, xprop, xdotool, import).
#pragma once

#include <dirent.h>

#include "tests/support/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/spawned_process.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_display.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tamboa::testing {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> declared_windows{{
    {"dorvel", "tamboa://app/"},
    {"connect", "tamboa://app/connect"},
    {"settings", "tamboa://app/settings"},
    {"onboard", "tamboa://app/onboard"},
    {"sounds", "tamboa://app/sounds"},
    {"card", "tamboa://app/card"},
}};

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProbeFixture : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    std::ofstream(commands_file()).flush();
    // Not a first start: onboarding would open over the windows checked here.
    fs::create_directories(config);
    std::ofstream(config / "ui.json") << "{}";
  }

  fs::path commands_file() const { return home / "commands"; }
  fs::path output_file() const { return home / "probe.out"; }
  std::string output() const { return read_bytes(output_file()); }
  std::string diag_log() const { return read_bytes(config / "logs" / "diag.log"); }
  std::string dorvel_log() const { return read_bytes(config / "logs" / "dorvel.log"); }

  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> e{
        {"HOME", home.string()},
        {"TAM_BOA_CONFIG_DIR", config.string()},
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"DISPLAY", display.display()},
        {"PATH", "/usr/bin:/bin"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    for (auto& [k, v] : extra) e[k] = v;
    return e;
  }

  bool start(std::map<std::string, std::string> extra = {}) {
    if (!probe.start({TAMBOA_DESKTOP_PROBE, commands_file().string()}, env(std::move(extra)),
                     output_file().string())) {
      return false;
    }
    return eventually([&] { return output().find("probe ready\n") != std::string::npos; }, 30s);
  }

  void send(const std::string& line) {
    std::ofstream out(commands_file(), std::ios::app);
    out << line << '\n';
  }

  // The rest of the first output line that starts with `prefix`.
  std::optional<std::string> line_after(const std::string& prefix) const {
    std::istringstream lines(output());
    std::string line;
    while (std::getline(lines, line)) {
      if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return std::nullopt;
  }

  std::map<std::string, std::string> window_ids() {
    send("xids");
    std::map<std::string, std::string> ids;
    if (!eventually([&] { return output().find("xids done\n") != std::string::npos; }, 20s)) return ids;
    for (const auto& [label, url] : declared_windows) {
      if (auto id = line_after("window " + std::string(label) + " ")) ids[std::string(label)] = *id;
    }
    return ids;
  }

  std::string tool(std::vector<std::string> argv) {
    ChildSpec spec;
    spec.argv = std::move(argv);
    spec.env = {{"DISPLAY", display.display()}, {"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}};
    spec.limit = 10s;
    return run_child(spec).out;
  }

  // xrandr on the test display (monitors made with --setmonitor); its exit code.
  int xrandr(std::vector<std::string> args) {
    ChildSpec spec;
    spec.argv = {"/usr/bin/xrandr"};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = {{"DISPLAY", display.display()}, {"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}};
    return run_child(spec).exit_code;
  }

  // xwininfo's value for `field` ("Width", "Absolute upper-left X", ...).
  std::optional<int> window_value(const std::string& id, const std::string& field) {
    const std::string info = tool({"/usr/bin/xwininfo", "-id", id});
    const auto at = info.find("  " + field + ":");
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(info.c_str() + at + field.size() + 3);
  }

  std::string map_state(const std::string& id) {
    const std::string info = tool({"/usr/bin/xwininfo", "-id", id});
    const auto at = info.find("Map State: ");
    if (at == std::string::npos) return "gone";
    return info.substr(at + 11, info.find('\n', at) - at - 11);
  }

  bool page_finished(std::string_view label, std::string_view url) const {
    return diag_log().find("page-load window=" + std::string(label) + " finished url=" + std::string(url) + "\n") !=
           std::string::npos;
  }

  // A page's call and its reply as the page saw it.
  std::string call(const std::string& tag, const std::string& label, const std::string& message,
                   const std::string& verb = "call") {
    send(verb + " " + tag + " " + label + " " + message);
    std::optional<std::string> reply;
    eventually([&] { return (reply = line_after("result " + tag + " ")).has_value(); }, 30s);
    return reply.value_or("(no result)");
  }

  // Where an element of a page is on the screen: the window's corner plus
  // the element's place in its page (both in the display's pixels here).
  struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenBox&) const = default;
    bool holds(const ScreenBox& inner) const {
      return inner.width > 0 && inner.height > 0 && inner.x >= x && inner.y >= y &&
             inner.x + inner.width <= x + width && inner.y + inner.height <= y + height;
    }
  };

  // The window's place and size on the screen, from one look of xwininfo.
  std::optional<ScreenBox> window_box(const std::string& id) {
    const std::string info = tool({"/usr/bin/xwininfo", "-id", id});
    const auto field = [&](const std::string& name) -> std::optional<int> {
      const auto at = info.find("  " + name + ":");
      if (at == std::string::npos) return std::nullopt;
      return std::atoi(info.c_str() + at + name.size() + 3);
    };
    const auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
    const auto w = field("Width"), h = field("Height");
    if (!x || !y || !w || !h) return std::nullopt;
    return ScreenBox{*x, *y, *w, *h};
  }

  std::optional<ScreenBox> element_box(const std::string& window_id, const std::string& label,
                                       const std::string& selector) {
    auto in_page = page_box(label, selector);
    const auto window = window_box(window_id);
    if (!in_page || !window) return std::nullopt;
    in_page->x += window->x;
    in_page->y += window->y;
    return in_page;
  }

  // An element's box in its page's own pixels.
  std::optional<ScreenBox> page_box(const std::string& label, const std::string& selector) {
    static int serial = 0;
    const std::string tag = "r" + std::to_string(++serial);
    send("rect " + tag + " " + label + " " + selector);
    std::optional<std::string> reply;
    if (!eventually([&] { return (reply = line_after("rect " + tag + " ")).has_value(); }, 10s)) return std::nullopt;
    ScreenBox box;
    std::istringstream in(*reply);
    if (!(in >> box.x >> box.y >> box.width >> box.height)) return std::nullopt;
    return box;
  }

  // The text of an element of a page; none when no such element shows.
  std::optional<std::string> page_text(const std::string& label, const std::string& selector) {
    static int serial = 0;
    const std::string tag = "t" + std::to_string(++serial);
    send("text " + tag + " " + label + " " + selector);
    std::optional<std::string> reply;
    if (!eventually([&] { return (reply = line_after("text " + tag + " ")).has_value(); }, 10s)) return std::nullopt;
    const auto value = nlohmann::json::parse(*reply, nullptr, false);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
  }

  // The element once it is at rest, as a person's eye waits before a click:
  // the window and the element inside it at the same place and size in
  // `looks` looks in a row, the element wholly inside the window. None
  // when it never comes to rest within `limit`.
  std::optional<ScreenBox> resting_box(const std::string& window_id, const std::string& label,
                                       const std::string& selector, std::chrono::milliseconds limit = 30s,
                                       int looks = 3) {
    std::optional<ScreenBox> window, in_page;
    int same = 0;
    eventually([&] {
      const auto now_window = window_box(window_id);
      const auto now_page = page_box(label, selector);
      const bool whole = now_window && now_page &&
                         ScreenBox{0, 0, now_window->width, now_window->height}.holds(*now_page);
      same = whole && now_window == window && now_page == in_page ? same + 1 : (whole ? 1 : 0);
      window = now_window;
      in_page = now_page;
      return same >= looks;
    }, limit, 150ms);
    if (same < looks) return std::nullopt;
    return ScreenBox{window->x + in_page->x, window->y + in_page->y, in_page->width, in_page->height};
  }

  // A person's click in the middle of the box. The window takes clicks at
  // the pointer only once its pointer pass (every 20 ms) has seen the
  // pointer over a hit rectangle; a click at once after the jump passes
  // through, so it is made again, as a person would, until the page
  // reports a press.
  bool click(const ScreenBox& box) {
    tool({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(box.x + box.width / 2),
          std::to_string(box.y + box.height / 2)});
    const auto presses = [&] {
      const std::string log = dorvel_log();
      std::size_t n = 0;
      for (auto at = log.find(" pointerdown "); at != std::string::npos; at = log.find(" pointerdown ", at + 1)) ++n;
      return n;
    };
    const std::size_t before = presses();
    for (int attempt = 0; attempt < 5; ++attempt) {
      tool({"/usr/bin/xdotool", "click", "1"});
      if (eventually([&] { return presses() > before; }, 2s)) return true;
    }
    return false;
  }

  // The web processes the program started (WebKit's own, however deep
  // under it), from /proc.
  std::vector<pid_t> web_processes() {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    if (DIR* dir = ::opendir("/proc")) {
      while (dirent* e = ::readdir(dir)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        const std::string stat = read_bytes(std::filesystem::path("/proc") / e->d_name / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        parents[pid] = parent;
        names[pid] = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
      }
      ::closedir(dir);
    }
    std::vector<pid_t> found;
    for (const auto& [pid, parent] : parents) {
      bool ours = false;
      for (pid_t up = parent; up > 1 && !ours; up = parents.contains(up) ? parents[up] : 0) ours = up == probe.pid();
      if (ours && names[pid].starts_with("WebKitWebProces")) found.push_back(pid);
    }
    return found;
  }

  void keep_screenshot(const std::string& name) {
    tool({"/usr/bin/import", "-window", "root", std::string(TAMBOA_SCREENSHOT_DIR) + "/" + name});
  }

  TestDisplay display;
  SpawnedProcess probe;
};

}  // namespace tamboa::testing
