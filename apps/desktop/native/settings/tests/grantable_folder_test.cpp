/*
 * Checks which folders may carry a standing permission and what kind of rule make_rule builds from
 * the answer. A grantable folder gets a rule for everything in it, with the pattern "*"; any other
 * folder gets a rule tied to the single command. Paths are judged as text in POSIX, drive and
 * network-share form, and the tests create no folders.
 */
#include "desktop/native/settings/always_allowed_rows.hpp"

#include <gtest/gtest.h>

namespace tamboa::always_allowed {
namespace {

// A share needs a folder below it, and "." or ".." anywhere refuses the path. Home is compared
// without regard to case or a closing slash, yet its parent /home is grantable.
TEST(GrantableFolder, OnlyAFolderBelowARootThatIsNotHome) {
  const std::pair<const char*, bool> cases[] = {
      {"/work/app", true},
      {"/work/app/", true},
      {"  /w  ", true},
      {"C:\\Work\\App", true},
      {"c:/work", true},
      {"\\\\host\\share\\team", true},
      {"/", false},
      {"//", false},
      {"C:\\", false},
      {"c:/", false},
      {"C:", false},
      {"\\\\host\\share", false},
      {"\\\\host\\share\\", false},
      {"\\work", false},
      {"work/app", false},
      {"./app", false},
      {"/work/./app", false},
      {"/work/../etc", false},
      {"C:\\Work\\..", false},
      {"/home/me", false},
      {"/home/me/", false},
      {"/HOME/ME", false},
      {"/home/me/app", true},
      {"/home", true},
      {"", false},
  };
  for (const auto& [folder, grantable] : cases) EXPECT_EQ(is_grantable_folder(folder, "/home/me"), grantable) << folder;
  EXPECT_TRUE(is_grantable_folder("/home/me", "")) << "no home known";
  // Slash direction is evened out before the comparison with home.
  EXPECT_FALSE(is_grantable_folder("C:\\Users\\Me", "c:/users/me/"));
}

// The command rule holds only in the folder it was made in.
TEST(GrantableFolder, ARootOrTheHomeMakesACommandRule) {
  const std::vector<AlwaysAllowed> none;
  const std::string digest(64, 'c');
  for (const char* folder : {"/", "C:\\", "/home/me", "/a/../b"}) {
    const auto rule = make_rule(none, {"codex", folder, "Run npm test?", "/home/me", digest}, 1'700'000'000);
    ASSERT_TRUE(rule) << folder;
    // The question mark of the title is dropped.
    EXPECT_EQ(rule->pattern, "Run npm test") << folder;
    EXPECT_EQ(rule->project, folder) << folder;
    EXPECT_EQ(rule->command_sha256, digest) << folder;
  }
  const auto folder_rule = make_rule(none, {"codex", "/home/me/app", "Run npm test?", "/home/me"}, 1'700'000'000);
  ASSERT_TRUE(folder_rule);
  EXPECT_EQ(folder_rule->pattern, "*");
  EXPECT_EQ(folder_rule->project, "/home/me/app");
}

}  // namespace
}  // namespace tamboa::always_allowed
