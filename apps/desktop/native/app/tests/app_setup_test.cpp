/*
 * Runs the application's start-up in the fixture's home and configuration folders and checks which
 * window opens, which update markers are used up and which old hook copies disappear. A test lays
 * out its files and environment variables first and calls setup afterwards, because start-up acts
 * on what it finds at that moment. The environment belongs to the whole process, so the fixture
 * gives both variables a known state before a test and clears them after it. The parsing of the
 * variables and the folder walk are also called directly, where exact results are easier to pin
 * down than through a window.
 */
#include "desktop/native/app/app_setup.hpp"

#include "app_fixture.hpp"
#include "platform/shell/fake/fake_tray_shell.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace tamboa::app::app_test {
namespace {

namespace fs = std::filesystem;

// Parent folders come first because an output stream does not create them. An existing file is cut
// back to the single byte.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

class AppSetup : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ::unsetenv("TAM_BOA_OPEN");
    ::setenv("TAM_BOA_SKIP_UPDATE", "1", 1);
    app->tray = &tray_shell;
  }
  void TearDown() override {
    ::unsetenv("TAM_BOA_OPEN");
    ::unsetenv("TAM_BOA_SKIP_UPDATE");
    AppFixture::TearDown();
  }
  // Window changes arrive through the loop, so this pumps until the label is visible. A false and
  // an empty optional both count as not shown.
  bool shows(const char* label) {
    return pump_until([&] { return windows.is_visible(label) == std::optional<bool>(true); });
  }
  shell::FakeTrayShell tray_shell;
};

TEST_F(AppSetup, AFirstStartOpensOnboarding) {
  // Guards the precondition: a ui.json left in the folder would make this a later start.
  ASSERT_FALSE(fs::exists(config / "ui.json"));
  setup(*app);
  EXPECT_TRUE(shows("onboard"));
}

TEST_F(AppSetup, OpenSettingsOpensTheSettingsWindowAndNotOnboardingAfterTheFirstStart) {
  touch(config / "ui.json");
  ::setenv("TAM_BOA_OPEN", "  SETTINGS ", 1);
  setup(*app);
  EXPECT_TRUE(shows("settings"));
  // Compared with true instead of expecting false, so a window that was never created passes as
  // well as a hidden one.
  EXPECT_NE(windows.is_visible("onboard"), std::optional<bool>(true));
}

TEST_F(AppSetup, OpenWordsAreTrimmedAndLowerCased) {
  for (const auto& [raw, want] : std::vector<std::pair<const char*, std::string>>{
           {" Connect ", "connect"}, {"card", "card"}, {"", ""}}) {
    ::setenv("TAM_BOA_OPEN", raw, 1);
    EXPECT_EQ(open_request(), want) << raw;
  }
}

// Blanks and capitals are forgiven, so " True " counts, but other words such as "yes" do not. An
// unset variable gives false, like an empty one.
TEST_F(AppSetup, SkipUpdateTakesOneOrTrueOnly) {
  for (const auto& [raw, want] : std::vector<std::pair<const char*, bool>>{
           {"1", true}, {" True ", true}, {"TRUE", true}, {"yes", false}, {"0", false}, {"", false}}) {
    ::setenv("TAM_BOA_SKIP_UPDATE", raw, 1);
    EXPECT_EQ(skip_update(), want) << raw;
  }
  ::unsetenv("TAM_BOA_SKIP_UPDATE");
  EXPECT_FALSE(skip_update());
}

// Calls setup twice on one folder, since the first start uses up only one marker. The skip
// variable from SetUp is removed so that skip_update is false.
TEST_F(AppSetup, TheMarkersAreTakenAsTheHousekeepingSays) {
  ::unsetenv("TAM_BOA_SKIP_UPDATE");
  touch(config / "updates" / "install-on-restart");
  touch(config / "updates" / "install-deferred");
  touch(config / "ui.json");
  setup(*app);
  // Both present: the deferred marker is taken, the other stays.
  EXPECT_FALSE(install_deferred_pending(config));
  EXPECT_TRUE(install_on_restart_pending(config));
  // Then alone with no staged update: cleared, and the start goes on.
  setup(*app);
  EXPECT_FALSE(install_on_restart_pending(config));
  // Only the path is compared; the test puts no such file there.
  EXPECT_EQ(update_wait_exe(config), config / "updates" / "update-wait.exe");
}

TEST_F(AppSetup, TheOldCopyWalkRemovesOldCopiesFourLevelsDownAndNeverFollowsALink) {
  const fs::path root = home / "walk";
  touch(root / "tamboa-hook");
  touch(root / "a" / "TAMBOA-HOOK.EXE");
  // With root at level 0, a is 1, b is 2, c is 3 and d is 4, so this is the deepest folder still
  // cleaned.
  touch(root / "a" / "b" / "c" / "d" / "tamboa-hook-console.exe");
  touch(root / "a" / "b" / "c" / "d" / "e" / "tamboa-hook.exe");  // five levels down
  touch(root / "tam-boa-hook");                                     // the current name
  touch(root / "notes.txt");
  // A linked folder and a linked file outside the tree.
  const fs::path outside = home / "outside";
  touch(outside / "tamboa-hook.exe");
  fs::create_directory_symlink(outside, root / "linked");
  // Sits beside TAMBOA-HOOK.EXE in the same folder, which needs a file system that tells capitals
  // apart.
  fs::create_symlink(outside / "tamboa-hook.exe", root / "a" / "tamboa-hook.exe");

  clean_old_hook_copies(root, 0);

  EXPECT_FALSE(fs::exists(root / "tamboa-hook"));
  EXPECT_FALSE(fs::exists(root / "a" / "TAMBOA-HOOK.EXE"));
  EXPECT_FALSE(fs::exists(root / "a" / "b" / "c" / "d" / "tamboa-hook-console.exe"));
  EXPECT_TRUE(fs::exists(root / "a" / "b" / "c" / "d" / "e" / "tamboa-hook.exe"));
  EXPECT_TRUE(fs::exists(root / "tam-boa-hook"));
  EXPECT_TRUE(fs::exists(root / "notes.txt"));
  // Both links lead to this one file, so its survival covers the linked folder and the linked
  // file.
  EXPECT_TRUE(fs::exists(outside / "tamboa-hook.exe"));
  EXPECT_TRUE(fs::is_symlink(root / "linked"));
}

TEST_F(AppSetup, SetUpWalksTheDataFolders) {
  const fs::path data = home / ".local" / "share";
  touch(data / "TamBoa" / "bin" / "tamboa-hook.exe");
  touch(data / "TamBoaTest" / "x" / "tamboa-hook");
  touch(data / "TamBoa" / "bin" / "tam-boa-hook");
  touch(config / "ui.json");
  setup(*app);
  EXPECT_FALSE(fs::exists(data / "TamBoa" / "bin" / "tamboa-hook.exe"));
  EXPECT_FALSE(fs::exists(data / "TamBoaTest" / "x" / "tamboa-hook"));
  EXPECT_TRUE(fs::exists(data / "TamBoa" / "bin" / "tam-boa-hook"));
}

}  // namespace
}  // namespace tamboa::app::app_test
