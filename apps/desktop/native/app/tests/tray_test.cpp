/*
 * Checks the tray menu's content, the making and rebuilding of the icon, and the windows that menu
 * choices open. The menu texts are compared directly from tray::menu_for, while the other tests go
 * through an app whose tray is a fake. Rebuilds and menu choices take effect through the main
 * loop, so the tests pump it before they look at the result.
 */
#include "desktop/native/app/tray.hpp"

#include "app_fixture.hpp"
#include "desktop/native/app/app_setup.hpp"
#include "desktop/native/app/card_wiring.hpp"
#include "desktop/native/stats/card_record.hpp"
#include "platform/shell/fake/fake_tray_shell.hpp"

#include <gtest/gtest.h>

namespace tamboa::app::app_test {
namespace {

struct MenuCase {
  const char* language;
  bool staged;
  std::vector<std::pair<std::string, std::string>> items;
};

// Keeps id and text in menu order, so comparing the vectors checks the order as well.
std::vector<std::pair<std::string, std::string>> pairs(const shell::TrayMenu& menu) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& item : menu.items) out.emplace_back(item.id, item.text);
  return out;
}

// A staged update adds one item just before "quit". The ids are the same in both languages; the
// texts differ.
TEST(TrayMenu, ItemsAndOrderWithAndWithoutAStagedUpdateInEnglishAndGerman) {
  const std::vector<MenuCase> cases{
      {"en", false,
       {{"dorvel", "Tam Boa"}, {"settings", "Settings"}, {"feedback", "Send feedback…"}, {"card", "Pet card"},
        {"onboard", "Set up"}, {"connect", "Connect agents…"}, {"quit", "Quit"}}},
      {"en", true,
       {{"dorvel", "Tam Boa"}, {"settings", "Settings"}, {"feedback", "Send feedback…"}, {"card", "Pet card"},
        {"onboard", "Set up"}, {"connect", "Connect agents…"}, {"update", "Restart to update"}, {"quit", "Quit"}}},
      {"de", false,
       {{"dorvel", "Tam Boa"}, {"settings", "Einstellungen"}, {"feedback", "Feedback senden…"},
        {"card", "Haustierkarte"}, {"onboard", "Einrichten"}, {"connect", "Agenten verbinden…"},
        {"quit", "Beenden"}}},
      {"de", true,
       {{"dorvel", "Tam Boa"}, {"settings", "Einstellungen"}, {"feedback", "Feedback senden…"},
        {"card", "Haustierkarte"}, {"onboard", "Einrichten"}, {"connect", "Agenten verbinden…"},
        {"update", "Zum Aktualisieren neu starten"}, {"quit", "Beenden"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pairs(tray::menu_for(c.staged, c.language)), c.items) << c.language << " staged=" << c.staged;
  }
}

class Tray : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app->tray = &tray_shell;
    make_card_record(*app);
    // make_card_record leaves its object in app->card. The fixture takes ownership so that it is
    // freed with the test.
    card_record.reset(app->card);
  }
  shell::FakeTrayShell tray_shell;
  std::unique_ptr<card::CardRecord> card_record;
};

TEST_F(Tray, SetUpMakesTheIconAndARebuildReplacesItsMenu) {
  setup(*app);
  ASSERT_TRUE(tray_shell.exists("tam-boa"));
  auto& icon = tray_shell.icons["tam-boa"];
  EXPECT_EQ(icon.tooltip, "Tam Boa");
  EXPECT_EQ(icon.picture.width, 32);
  // Four bytes for each pixel: 32 x 32 x 4 is 4096.
  EXPECT_EQ(icon.picture.rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(icon.menu.items.size(), 7u);
  // Emptied by hand, so the seven items found afterwards can only come from the rebuild.
  icon.menu.items.clear();
  tray::rebuild(*app);
  loop.run_pending();
  EXPECT_EQ(tray_shell.icons["tam-boa"].menu.items.size(), 7u);
}

TEST_F(Tray, ARefusedIconLeavesTheStartGoingAndRebuildsDoNothing) {
  tray_shell.refuse = "no status area";
  ::testing::internal::CaptureStderr();
  // The refusal must end as a message on stderr; setup still returns and the test goes on.
  setup(*app);
  const auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tray icon was not created: no status area"), std::string::npos);
  // With no icon to update, a rebuild must not create one either.
  tray::rebuild(*app);
  loop.run_pending();
  EXPECT_FALSE(tray_shell.exists("tam-boa"));
}

TEST_F(Tray, MenuChoicesOpenTheirWindowsAndUnknownIdsOnlyTidy) {
  tray::on_menu_event(*app, "Settings");  // ids are exact
  loop.run_pending();
  // Compared with true rather than false, so a window that does not exist yet passes too.
  EXPECT_NE(windows.is_visible("settings"), std::optional<bool>(true));
  tray::on_menu_event(*app, "settings");
  EXPECT_TRUE(pump_until([&] { return windows.is_visible("settings") == std::optional<bool>(true); }));
  tray::on_menu_event(*app, "card");
  EXPECT_TRUE(pump_until([&] { return windows.is_visible("card") == std::optional<bool>(true); }));
}

}  // namespace
}  // namespace tamboa::app::app_test
