// The settings window as a person uses it, in the program's own run under a
// display of its own: opened from the tray's Settings item, a preference
// switched with a click, the window closed from its title bar and opened
// again with the preference still set and in ui.json; then Codex (a stub on
// PATH) connected from the Agents section until its row reads Connected.
// A screenshot of every section is kept.
#include "probe_fixture.hpp"

#include <nlohmann/json.hpp>

#include <thread>

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_bytes;
namespace fs = std::filesystem;

constexpr const char* sections[] = {"General", "Your pet", "Wardrobe", "Agents", "Approvals",
                                    "Dorvel", "Sounds & alerts", "Feed link", "Feedback"};

class SettingsWindowWalk : public testing::ProbeFixture {
 protected:
  void SetUp() override {
    ProbeFixture::SetUp();
    // A Codex command on PATH that answers nothing but its version.
    fs::create_directories(home / "bin");
    std::ofstream(home / "bin" / "codex") << "#!/bin/sh\n[ \"$1\" = --version ] && echo 'codex-cli 0.130.0'\nexit 0\n";
    fs::permissions(home / "bin" / "codex", fs::perms::owner_all);
  }

  bool open_program(std::map<std::string, std::string> extra = {}) {
    extra["PATH"] = (home / "bin").string() + ":/usr/bin:/bin";
    if (!display.ok() || !start(extra)) return false;
    ids = window_ids();
    // The settings page loads when the tray first shows its window.
    return ids.contains("settings") && eventually([&] { return page_finished("dorvel", "tamboa://app/"); }, 60s);
  }

  // The tray's Settings item, and the window on screen.
  bool open_from_tray() {
    send("tray settings");
    return eventually([&] { return map_state(ids["settings"]) == "IsViewable"; }, 15s);
  }

  bool shows(const std::string& selector, std::chrono::milliseconds limit = 30s) {
    return eventually([&] { return page_box("settings", selector).has_value(); }, limit, 200ms);
  }

  // A person's click on the page's element once it is at rest.
  bool press(const std::string& selector) {
    const auto box = resting_box(ids["settings"], "settings", selector);
    if (!box) return false;
    tool({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(box->x + box->width / 2),
          std::to_string(box->y + box->height / 2)});
    tool({"/usr/bin/xdotool", "click", "1"});
    return true;
  }

  // A click that is lost while the window is not yet taking input is made
  // again, as a person would, until the page shows its effect.
  bool press_until(const std::string& selector, const std::string& effect) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (!press(selector)) return false;
      if (shows(effect, 3s)) return true;
    }
    return false;
  }

  nlohmann::json ui() const { return nlohmann::json::parse(read_bytes(config / "ui.json"), nullptr, false); }

  std::map<std::string, std::string> ids;
};

TEST_F(SettingsWindowWalk, ThePreferenceSwitchedFromTheTraysWindowSurvivesItsClosingAndCodexConnects) {
  ASSERT_TRUE(open_program()) << output();
  EXPECT_NE(map_state(ids["settings"]), "IsViewable");
  ASSERT_TRUE(open_from_tray()) << output();
  ASSERT_TRUE(shows("section[data-section=\"Approvals\"]")) << output();

  const std::string open_after = "button[role=\"switch\"][aria-label=\"Open after answering\"]";
  ASSERT_TRUE(press_until("button[data-nav=\"General\"]", "section[data-section=\"General\"]"));
  ASSERT_TRUE(shows(open_after + "[aria-checked=\"true\"]"));
  ASSERT_TRUE(press_until(open_after, open_after + "[aria-checked=\"false\"]")) << output();
  ASSERT_TRUE(eventually([&] {
    const auto saved = ui();
    return saved.is_object() && saved.contains("general") && saved["general"].value("openAfterUpdate", true) == false;
  }, 15s)) << read_bytes(config / "ui.json");

  // Closed from its own title bar, the window only hides; the tray opens it
  // again with the switch as it was left.
  ASSERT_TRUE(press("button.win.close"));
  ASSERT_TRUE(eventually([&] { return map_state(ids["settings"]) != "IsViewable"; }, 15s)) << output();
  ASSERT_TRUE(open_from_tray()) << output();
  EXPECT_TRUE(shows(open_after + "[aria-checked=\"false\"]")) << output();
  EXPECT_EQ(ui()["general"].value("openAfterUpdate", true), false) << read_bytes(config / "ui.json");

  for (std::size_t i = 0; i < std::size(sections); ++i) {
    const std::string section = sections[i];
    ASSERT_TRUE(press_until("[data-nav=\"" + section + "\"]", "section[data-section=\"" + section + "\"]")) << section;
    std::this_thread::sleep_for(800ms);
    keep_screenshot("settings_" + std::to_string(i + 1) + "_" + section.substr(0, section.find(' ')) + ".png");
  }

  // Codex is found on PATH and is not connected yet.
  ASSERT_TRUE(press_until("[data-nav=\"Agents\"]", "section[data-section=\"Agents\"]"));
  ASSERT_TRUE(eventually([&] { return page_text("settings", ".agent[data-agent=\"codex\"] .word") == "Off"; }, 30s))
      << page_text("settings", ".agent[data-agent=\"codex\"] .word").value_or("none");
  ASSERT_TRUE(press_until(".agent[data-agent=\"codex\"]", ".detail[data-agent=\"codex\"]"));
  ASSERT_TRUE(press(".detail button.connect-button"));
  ASSERT_TRUE(shows(".sheet .chip[data-agent=\"codex\"][data-status=\"ok\"]", 90s))
      << page_text("settings", ".sheet").value_or("none") << dorvel_log();
  ASSERT_TRUE(shows(".sheet button.close", 30s)) << page_text("settings", ".sheet").value_or("none");
  keep_screenshot("settings_connected.png");
  ASSERT_TRUE(press(".sheet button.close")) << page_text("settings", ".sheet").value_or("none");
  ASSERT_TRUE(eventually([&] { return !page_box("settings", ".sheet").has_value(); }, 10s));
  // Connected: the agent offers Disconnect. Codex has not run in the folder
  // yet, so its word is the connected one that waits for its trust.
  EXPECT_TRUE(eventually([&] {
    return page_text("settings", ".agent[data-agent=\"codex\"] .word") == "Waiting for trust" &&
           page_text("settings", ".detail button.connect-button") == "Disconnect";
  }, 30s)) << page_text("settings", ".agent[data-agent=\"codex\"] .word").value_or("none");
  keep_screenshot("settings_agents.png");
  EXPECT_NE(read_bytes(home / ".codex" / "hooks.json").find("tam-boa-hook -e codex"), std::string::npos)
      << read_bytes(home / ".codex" / "hooks.json");
}

// Arabic chosen in another window (the language event every window gets):
// the page follows it and reads right to left; each section is kept as a
// screenshot.
TEST_F(SettingsWindowWalk, InArabicEverySectionReadsRightToLeft) {
  ASSERT_TRUE(open_program()) << output();
  ASSERT_TRUE(open_from_tray()) << output();
  ASSERT_TRUE(shows("section[data-section=\"Approvals\"]")) << output();
  EXPECT_EQ(call("lang", "dorvel",
                 R"({"id":800001,"cmd":"shell:event.emit","args":{"event":"language-changed","payload":{"lang":"ar"}}})"),
            R"({"ok":true,"value":null})");
  ASSERT_TRUE(shows("html[dir=\"rtl\"][lang=\"ar\"] section[data-section=\"Approvals\"]")) << output();
  const auto nav = page_box("settings", "nav.nav");
  ASSERT_TRUE(nav.has_value());
  EXPECT_GT(nav->x, 600) << "the navigation is not on the right";
  for (std::size_t i = 0; i < std::size(sections); ++i) {
    const std::string section = sections[i];
    ASSERT_TRUE(press_until("[data-nav=\"" + section + "\"]", "section[data-section=\"" + section + "\"]")) << section;
    std::this_thread::sleep_for(800ms);
    keep_screenshot("settings_ar_" + std::to_string(i + 1) + "_" + section.substr(0, section.find(' ')) + ".png");
  }
  EXPECT_EQ(page_text("settings", "[data-nav=\"Agents\"]").value_or(""), "الوكلاء");
}

}  // namespace
}  // namespace tamboa
