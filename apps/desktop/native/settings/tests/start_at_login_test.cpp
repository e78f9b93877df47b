// The autostart entry: how the program's path is written into it, and the
// entry written and removed.
#include "desktop/native/settings/start_at_login.hpp"

#include "desktop/native/i18n/tests/locale_home.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace tamboa::settings {
namespace {

namespace fs = std::filesystem;
using tamboa::testing::read_bytes;

// Two layers of escaping add up. Inside the quotes a quote, backtick, dollar or backslash takes a
// backslash, and then every backslash is doubled for the entry's string value. So one quote
// becomes two backslashes and a quote, and one backslash becomes four. A percent sign is doubled.
// Control characters and bytes that are not UTF-8 give no argument at all.
TEST(ExecArgument, QuotedByTheDesktopEntryRules) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"/usr/bin/tam-boa-desktop", "\"/usr/bin/tam-boa-desktop\""},
      {"/opt/Tam Boa/tam-boa-desktop", "\"/opt/Tam Boa/tam-boa-desktop\""},
      {"/a\"b", "\"/a\\\\\"b\""},
      {"/a`b$c", "\"/a\\\\`b\\\\$c\""},
      {"/a\\b", "\"/a\\\\\\\\b\""},
      {"/100%/x", "\"/100%%/x\""},
      {"/caf\u00e9/x", "\"/caf\u00e9/x\""},
      {"/a\nb", std::nullopt},
      {"/a\tb", std::nullopt},
      {"/a\xff", std::nullopt},
  };
  for (const auto& [path, want] : rows) EXPECT_EQ(exec_argument(path), want) << path;
}

class StartAtLogin : public i18n::testing::LocaleHome {};

TEST_F(StartAtLogin, TheFolderFollowsXdgConfigHome) {
  ::setenv("XDG_CONFIG_HOME", (home / "xdg").c_str(), 1);
  EXPECT_EQ(autostart_folder(), home / "xdg" / "autostart");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  // A relative XDG_CONFIG_HOME counts as unset.
  EXPECT_EQ(autostart_folder(), home / ".config" / "autostart");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(autostart_folder(), home / ".config" / "autostart");
}

TEST_F(StartAtLogin, OnWritesTheRunningProgramOffRemovesOnlyTheEntry) {
  ::unsetenv("XDG_CONFIG_HOME");
  const fs::path folder = home / ".config" / "autostart";
  fs::create_directories(folder);
  // A neighbour in the same folder shows that switching off removes one file and not the folder's
  // contents.
  tamboa::testing::write_bytes(folder / "other.desktop", "[Desktop Entry]\n");
  ASSERT_EQ(apply_start_at_login(true), std::nullopt);
  const std::string entry = read_bytes(folder / "tam-boa-desktop.desktop");
  // The path is compared unescaped, which holds as long as the test binary's own path has no
  // character that exec_argument changes.
  EXPECT_NE(entry.find("\nExec=\"" + fs::read_symlink("/proc/self/exe").string() + "\"\n"), std::string::npos)
      << entry;
  EXPECT_EQ(apply_start_at_login(false), std::nullopt);
  EXPECT_FALSE(fs::exists(folder / "tam-boa-desktop.desktop"));
  EXPECT_TRUE(fs::exists(folder / "other.desktop"));
  EXPECT_EQ(apply_start_at_login(false), std::nullopt) << "nothing to remove is no failure";
}

}  // namespace
}  // namespace tamboa::settings
