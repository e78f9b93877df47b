// The settings commands through the router on the recording shell: the tray
// follows a language change, saves sent at once keep their order, and the
// settings window opens at the section asked for.
#include "desktop/native/app/app_build.hpp"
#include "desktop/native/app/app_setup.hpp"
#include "desktop/native/app/settings_window.hpp"
#include "desktop/native/app/settings_wiring.hpp"
#include "desktop/native/app/tray.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"
#include "desktop/native/i18n/tests/locale_home.hpp"
#include "platform/shell/fake/fake_tray_shell.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

namespace tamboa::app::app_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

// A full set of settings as the page sends it on a save. Only the display id varies, which lets a
// test tell which of several saves was written last.
json page_copy(const std::string& display_id) {
  json args = json::parse(R"({
    "whenClosed": "prompt", "autoRun": [], "style": "attached", "mode": "smart",
    "safety": [true, true, true, false, false],
    "agentModes": ["Use default", "Use default", "Use default", "Use default", "Use default"],
    "finish": [true, true, true, true], "marks": "pets", "displayMode": "screen",
    "dorvel": {}, "alerts": {}, "general": {"language": "en"}
  })");
  args["displayId"] = display_id;
  return args;
}

class SettingsCommands : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // With the locale variables gone, the language "system" comes out as English on every machine.
    // The section variable would override the section that the tests ask for.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "TAM_BOA_SETTINGS_SECTION"}) ::unsetenv(name);
    // Set before the handlers are installed again below, so that the copy of the handle they keep
    // has the tray as well.
    app->tray = &tray_shell;
    make_settings(*app);
    // The handlers hold the handle as it was; again with the settings.
    install_shell_handlers(*app);
    // What the saves would write outside the test's home.
    app->settings->start_at_login.autostart_folder = home / "autostart";
    fs::create_directories(config);
  }
  void TearDown() override {
    AppFixture::TearDown();
    // The program keeps its record to the end; a test lets it go once the
    // runtime has stopped.
    delete app->settings;
  }

  std::string message(std::uint64_t id, std::string_view cmd, const json& args = json::object()) {
    return json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump();
  }
  // One call from the window; its reply as the page gets it.
  std::pair<bool, std::string> call(const std::string& label, std::uint64_t id, std::string_view cmd,
                                    const json& args = json::object()) {
    // The count is taken before posting, and the newest reply is taken as this call's own. That
    // holds only while no other call is waiting for its reply.
    const std::size_t before = windows.replies().size();
    EXPECT_TRUE(page_posts(label, message(id, cmd, args)));
    if (!pump_until([&] { return windows.replies().size() > before; })) return {false, "(no reply)"};
    const auto reply = windows.replies().back();
    return {reply.ok, reply.value_json};
  }
  std::vector<std::pair<std::string, std::string>> menu() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& item : tray_shell.icons["tam-boa"].menu.items) out.emplace_back(item.id, item.text);
    return out;
  }

  // The handle borrows this through a plain pointer, so it has to outlive whatever may still touch
  // the tray.
  shell::FakeTrayShell tray_shell;
};

TEST_F(SettingsCommands, TheTrayMenuIsRebuiltInTheLanguageChosen) {
  // crashReports and style are there to show that a language change rewrites one key and keeps its
  // neighbours.
  write_bytes(config / "ui.json", R"({"general": {"language": "en", "crashReports": false}, "style": "desk"})");
  setup(*app);
  ASSERT_TRUE(tray_shell.exists("tam-boa"));
  ASSERT_EQ(menu().at(1), (std::pair<std::string, std::string>{"settings", "Settings"}));

  EXPECT_EQ(call("settings", 1, "set_tray_language", {{"language", "DE"}}), (std::pair<bool, std::string>{true, "null"}));
  // The reply can come before the menu is rebuilt, so the loop is pumped until the new text shows.
  // The size is tested first because at(1) throws on a shorter menu.
  EXPECT_TRUE(pump_until([&] { return menu().size() == 7 && menu().at(1).second == "Einstellungen"; }));
  EXPECT_EQ(menu(), (std::vector<std::pair<std::string, std::string>>{
                        {"dorvel", "Tam Boa"}, {"settings", "Einstellungen"}, {"feedback", "Feedback senden…"},
                        {"card", "Haustierkarte"}, {"onboard", "Einrichten"}, {"connect", "Agenten verbinden…"},
                        {"quit", "Beenden"}}));
  const auto saved = json::parse(read_bytes(config / "ui.json"));
  // The language was sent as "DE" and is stored in lower case.
  EXPECT_EQ(saved["general"], json::parse(R"({"language": "de", "crashReports": false})"));
  EXPECT_EQ(saved["style"], "desk");

  // An unknown language is no error for the page: the call succeeds and "system" is stored, which
  // brings the English menu back.
  EXPECT_TRUE(call("settings", 2, "set_tray_language", {{"language", "klingon"}}).first);
  EXPECT_EQ(json::parse(read_bytes(config / "ui.json"))["general"]["language"], "system");
  EXPECT_TRUE(pump_until([&] { return menu().at(1).second == "Settings"; }));
}

TEST_F(SettingsCommands, AGeneralThatIsNoObjectEndsHoldingOnlyTheLanguage) {
  // A number cannot take a language key, so the 5 gives way to a new object, while marks beside it
  // is kept.
  write_bytes(config / "ui.json", R"({"general": 5, "marks": "logos"})");
  EXPECT_TRUE(call("settings", 1, "set_tray_language", {{"language", "fr"}}).first);
  EXPECT_EQ(json::parse(read_bytes(config / "ui.json")), json::parse(R"({"general": {"language": "fr"}, "marks": "logos"})"));
}

TEST_F(SettingsCommands, SavesSentAtOnceRunInArrivalOrderAndTheLastOneStays) {
  const std::size_t before = windows.replies().size();
  // The saves are posted one after another without waiting for a reply, so up to twenty are open
  // together. Their ids run from 1 to 20 and come back in the replies, which shows the order in
  // which they finished.
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(page_posts("settings", message(i, "save_settings", page_copy("screen-" + std::to_string(i)))));
  }
  ASSERT_TRUE(pump_until([&] { return windows.replies().size() == before + 20; }, std::chrono::seconds(30)));
  std::vector<std::uint64_t> order;
  for (std::size_t i = before; i < windows.replies().size(); ++i) {
    const auto reply = windows.replies()[i];
    EXPECT_TRUE(reply.ok) << reply.value_json;
    order.push_back(reply.id);
  }
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  // Reply order alone would not show which save stuck, so both the file and the record in memory
  // must hold the twentieth.
  EXPECT_EQ(json::parse(read_bytes(config / "ui.json"))["displayId"], "screen-20");
  EXPECT_EQ(dorvel.record.display_choice.get().display_id, "screen-20");
}

TEST_F(SettingsCommands, ASaveTellsTheDorvelWindowsInOrder) {
  EXPECT_EQ(call("settings", 1, "save_settings", page_copy("LEFT")), (std::pair<bool, std::string>{true, "null"}));
  std::vector<std::string> told;
  EXPECT_TRUE(pump_until([&] {
    // The predicate runs again on each turn of the loop and reads all events from the start.
    // Without the clear, one event seen on three turns would count as three.
    told.clear();
    for (const auto& e : windows.events()) {
      if (e.event.starts_with("dorvel-")) told.push_back(e.label + " " + e.event + " " + e.payload_json);
    }
    return told.size() == 3;
  }));
  // Payloads are JSON text, so each string arrives with its quotes. The order style, marks,
  // display is part of what is checked.
  EXPECT_EQ(told, (std::vector<std::string>{"dorvel dorvel-style \"attached\"", "dorvel dorvel-marks \"pets\"",
                                            "dorvel dorvel-display \"screen\""}));
}

TEST_F(SettingsCommands, TheWindowOpensAtTheSectionAskedForUntilTheNextOpening) {
  EXPECT_EQ(call("settings", 1, "settings_section"), (std::pair<bool, std::string>{true, "\"Approvals\""}));
  // The menu entry both stores the section, which the next call reads, and sends it as an event,
  // so a settings page that is already loaded hears of it too.
  tray::on_menu_event(*app, "feedback");
  EXPECT_EQ(call("settings", 2, "settings_section"), (std::pair<bool, std::string>{true, "\"Feedback\""}));
  bool emitted = false;
  for (const auto& e : windows.events()) {
    if (e.label == "settings" && e.event == "settings-section" && e.payload_json == "\"Feedback\"") emitted = true;
  }
  EXPECT_TRUE(emitted);
  EXPECT_TRUE(pump_until([&] { return windows.is_visible("settings") == std::optional<bool>(true); }));

  // Opening without naming a section drops the Feedback left by the menu and goes back to the
  // default.
  EXPECT_EQ(call("settings", 3, "open_settings"), (std::pair<bool, std::string>{true, "null"}));
  EXPECT_EQ(call("settings", 4, "settings_section"), (std::pair<bool, std::string>{true, "\"Approvals\""}));
  ::setenv("TAM_BOA_SETTINGS_SECTION", "agents", 1);
  // The variable is read at each call, not once at the start, and its "agents" is matched to the
  // section's own spelling.
  EXPECT_EQ(call("settings", 5, "settings_section"), (std::pair<bool, std::string>{true, "\"Agents\""}));
  ::unsetenv("TAM_BOA_SETTINGS_SECTION");
}

TEST_F(SettingsCommands, TheViewKeepsItsKeyOrderOnTheWayToThePage) {
  const auto [ok, text] = call("settings", 1, "settings_view");
  EXPECT_TRUE(ok);
  // The raw text is compared because parsing it into a json object would sort the keys and lose
  // the order under test: autoRun would then come before whenClosed.
  EXPECT_TRUE(text.starts_with(R"({"whenClosed":"prompt","autoRun":[],"style":"attached","mode":"smart",)")) << text;
}

}  // namespace
}  // namespace tamboa::app::app_test
