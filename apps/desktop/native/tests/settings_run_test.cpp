// The settings commands in the program's own run under a display of its
// own: the autostart entry a save writes (checked with desktop-file-validate
// and started as a session would start it), and the Dorvel window moving to
// the display a save chooses, on two RandR monitors.
#include "probe_fixture.hpp"

#include <nlohmann/json.hpp>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;
using testing::read_bytes;
using testing::write_bytes;

json page_copy(bool start_at_login, const std::string& display_mode, const std::string& display_id) {
  json args = json::parse(R"({
    "whenClosed": "prompt", "autoRun": [], "style": "attached", "mode": "smart",
    "safety": [true, true, true, false, false],
    "agentModes": ["Use default", "Use default", "Use default", "Use default", "Use default"],
    "finish": [true, true, true, true], "marks": "pets",
    "dorvel": {}, "alerts": {}, "general": {"language": "en"}
  })");
  args["displayMode"] = display_mode;
  args["displayId"] = display_id;
  args["general"]["startWithWindows"] = start_at_login;
  return args;
}

// The Exec value's one quoted argument, unquoted by the entry's rules.
std::string exec_program(const std::string& entry) {
  const auto at = entry.find("\nExec=");
  if (at == std::string::npos) return {};
  std::string value = entry.substr(at + 6, entry.find('\n', at + 6) - at - 6);
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    unescaped += value[i];
  }
  if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') return {};
  std::string program;
  for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
    if (unescaped[i] == '\\' && i + 2 < unescaped.size()) ++i;
    program += unescaped[i];
  }
  return program;
}

class SettingsRun : public testing::ProbeFixture {
 protected:
  std::map<std::string, std::string> extra() const { return {{"XDG_CONFIG_HOME", (home / "xdg").string()}}; }
  fs::path entry() const { return home / "xdg" / "autostart" / "tam-boa-desktop.desktop"; }
  std::string save(const std::string& tag, const json& args) {
    static int id = 700000;
    return call(tag, "dorvel", json{{"id", ++id}, {"cmd", "save_settings"}, {"args", args}}.dump());
  }
};

TEST_F(SettingsRun, StartAtLoginWritesAValidEntryThatStartsTheProgramAndOffRemovesIt) {
  ASSERT_TRUE(display.ok());
  const std::string rules = R"([{"id":"0a1b","kind":"folder","project":"/home/x","pattern":"","agent":"codex"}])";
  write_bytes(config / "always-allowed.json", rules);
  ASSERT_TRUE(start(extra())) << output();
  ASSERT_TRUE(eventually([&] { return page_finished("dorvel", "tamboa://app/"); }, 30s)) << diag_log();

  EXPECT_EQ(save("on", page_copy(true, "primary", "")), R"({"ok":true,"value":null})") << output() << dorvel_log() << diag_log();
  ASSERT_TRUE(fs::exists(entry()));
  const std::string text = read_bytes(entry());
  testing::ChildSpec validate;
  validate.argv = {"/usr/bin/desktop-file-validate", entry().string()};
  validate.env = {{"PATH", "/usr/bin:/bin"}};
  const auto checked = testing::run_child(validate);
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err << text;
  EXPECT_EQ(checked.out + checked.err, "") << text;
  const std::string program = exec_program(text);
  EXPECT_EQ(fs::canonical(program), fs::canonical(TAMBOA_DESKTOP_PROBE)) << text;

  // Started as the session starts it, it is a second start: the running
  // copy opens its settings window.
  const auto ids = window_ids();
  ASSERT_TRUE(ids.contains("settings")) << output();
  EXPECT_NE(map_state(ids.at("settings")), "IsViewable");
  testing::ChildSpec second;
  second.argv = {program};
  second.env = env(extra());
  second.limit = 30s;
  EXPECT_EQ(testing::run_child(second).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return map_state(ids.at("settings")) == "IsViewable"; }, 15s)) << output();

  EXPECT_EQ(save("off", page_copy(false, "primary", "")), R"({"ok":true,"value":null})");
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(read_bytes(config / "always-allowed.json"), rules) << "a save leaves the rules alone";
}

TEST_F(SettingsRun, TheDorvelWindowMovesToTheDisplayASaveChooses) {
  ASSERT_TRUE(display.ok());
  // Two monitors side by side on the 1280 × 800 screen, the right one primary.
  ASSERT_EQ(xrandr({"--setmonitor", "LEFT", "640/170x800/225+0+0", "none"}), 0);
  ASSERT_EQ(xrandr({"--setmonitor", "*RIGHT", "640/170x800/225+640+0", "none"}), 0);
  ASSERT_TRUE(start(extra())) << output();
  const auto ids = window_ids();
  ASSERT_TRUE(ids.contains("dorvel")) << output();
  const std::string& dorvel = ids.at("dorvel");
  ASSERT_TRUE(eventually([&] { return page_finished("dorvel", "tamboa://app/"); }, 30s)) << diag_log();
  EXPECT_EQ(call("reveal", "dorvel", R"({"id":700001,"cmd":"reveal_dorvel","args":{}})"), R"({"ok":true,"value":null})");
  ASSERT_TRUE(eventually([&] { return map_state(dorvel) == "IsViewable"; }, 15s)) << output();
  // The attached bar (680 px with its room at the sides) is wider than
  // either 640 px monitor, so the display it is on is the one its centre
  // is on.
  const auto on = [&](int left, int right) {
    const auto x = window_value(dorvel, "Absolute upper-left X");
    const auto width = window_value(dorvel, "Width");
    return x && width && *x + *width / 2 >= left && *x + *width / 2 < right;
  };
  EXPECT_TRUE(eventually([&] { return on(640, 1280); }, 10s)) << tool({"/usr/bin/xwininfo", "-id", dorvel});

  EXPECT_EQ(save("left", page_copy(false, "screen", "LEFT")), R"({"ok":true,"value":null})");
  EXPECT_TRUE(eventually([&] { return on(0, 640); }, 10s)) << tool({"/usr/bin/xwininfo", "-id", dorvel});
  EXPECT_EQ(save("back", page_copy(false, "primary", "")), R"({"ok":true,"value":null})");
  EXPECT_TRUE(eventually([&] { return on(640, 1280); }, 10s)) << tool({"/usr/bin/xwininfo", "-id", dorvel});
}

}  // namespace
}  // namespace tamboa
