// The former folder's bridge.json, brought over once.
#include "desktop/native/app/legacy_config.hpp"

#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_bytes;
using testing::write_bytes;

// Runs each test in a temporary home, with helpers to place files and read them back.
class LegacyConfig : public testing::TempHome {
 protected:
  fs::path former() const { return home / ".config" / "Quorvix"; }
  void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    write_bytes(path, bytes);
  }
  // Gives nullopt for a missing file, which keeps it apart from an empty one.
  std::optional<std::string> content(const fs::path& path) const {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // present.
    if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
    return read_bytes(path);
  }
};

TEST_F(LegacyConfig, FormerFolderIsQuorvixInTheConfigurationBase) {
  EXPECT_EQ(legacy_folder(), former());
  ::setenv("XDG_CONFIG_HOME", (home / "xdg").c_str(), 1);
  // An absolute XDG_CONFIG_HOME replaces the .config folder. A relative one is ignored, and the
  // path falls back to the home folder.
  EXPECT_EQ(legacy_folder(), home / "xdg" / "Quorvix");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(legacy_folder(), former());
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  // With neither variable set there is no base to build on, so the result is empty.
  EXPECT_FALSE(legacy_folder());
}

TEST_F(LegacyConfig, FilesAfterOneMigration) {
  struct Case {
    const char* name;
    bool current, retired;
    std::optional<std::string> after_current, after_former, after_retired;
  };
  // The four combinations of a current file and an earlier retired copy. The former file is there
  // at the start of each case and gone at the end, and an existing current file or retired copy is
  // never overwritten.
  const Case cases[] = {
      {"only the former file: moved in", false, false, "former", std::nullopt, std::nullopt},
      {"both: the former is retired", true, false, "current", std::nullopt, "former"},
      {"both and an earlier retired copy: the former is deleted", true, true, "current", std::nullopt, "retired"},
      {"no current, a retired copy: moved in, the copy stays", false, true, "former", std::nullopt, "retired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one home, so both folders are removed before each is set up.
    fs::remove_all(config);
    fs::remove_all(former());
    put(former() / "bridge.json", "former");
    if (c.current) put(config / "bridge.json", "current");
    if (c.retired) put(former() / "bridge.json.migrated", "retired");

    migrate_legacy_config(config);
    EXPECT_EQ(content(config / "bridge.json"), c.after_current);
    EXPECT_EQ(content(former() / "bridge.json"), c.after_former);
    EXPECT_EQ(content(former() / "bridge.json.migrated"), c.after_retired);

    // Once done, a second start changes nothing.
    migrate_legacy_config(config);
    EXPECT_EQ(content(config / "bridge.json"), c.after_current);
    EXPECT_EQ(content(former() / "bridge.json.migrated"), c.after_retired);
  }
}

TEST_F(LegacyConfig, MovedInFileLandsInAPrivateFolder) {
  put(former() / "bridge.json", "former");
  put(former() / "other.json", "kept");
  migrate_legacy_config(config);
  // The folder did not exist before, so the migration makes it, open to its owner alone.
  EXPECT_EQ(mode_of(config), 0700u);
  EXPECT_EQ(content(config / "bridge.json"), "former");
  // Just bridge.json is moved; other files in the former folder stay.
  EXPECT_EQ(content(former() / "other.json"), "kept");
}

TEST_F(LegacyConfig, NoFormerFileDoesNothing) {
  migrate_legacy_config(config);
  // With nothing to bring over, the configuration folder is not even created.
  EXPECT_FALSE(fs::exists(config));
  // The second argument takes the place of the looked-up former folder; nullopt means there is
  // none.
  migrate_legacy_config(config, std::nullopt);
  EXPECT_FALSE(fs::exists(config));
}

TEST_F(LegacyConfig, FirstErrorGoesToStandardError) {
  // A folder in the former file's place cannot be deleted.
  fs::create_directories(former() / "bridge.json" / "inside");
  // With a current file and a retired copy both present, the migration takes the path that deletes
  // the former file, which fails on a folder that is not empty.
  put(former() / "bridge.json.migrated", "retired");
  put(config / "bridge.json", "current");
  ::testing::internal::CaptureStderr();
  migrate_legacy_config(config);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // rfind with position 0 matches at the very start, so this is a test for the prefix.
  EXPECT_EQ(err.rfind("legacy Tam Boa config was not migrated: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(content(config / "bridge.json"), "current");
}

TEST_F(LegacyConfig, ConfigurationFolderThatCannotBeMadeIsReported) {
  put(former() / "bridge.json", "former");
  // A plain file where a parent folder is needed makes creating the configuration folder fail.
  write_bytes(home / "plain-file", "x");
  ::testing::internal::CaptureStderr();
  migrate_legacy_config(home / "plain-file" / "config");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("legacy Tam Boa config was not migrated: cannot create ", 0), 0u) << err;
  // The former file must survive a failed migration, or its settings would be lost.
  EXPECT_EQ(content(former() / "bridge.json"), "former");
}

}  // namespace
}  // namespace tamboa::app
