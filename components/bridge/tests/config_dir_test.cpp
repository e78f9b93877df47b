/*
 * Checks how the config and log folders are worked out from environment variables, how missing
 * folders are created, and how drive F paths are recognised. The lookups must read the environment
 * anew on each call, because the table test changes the variables between rows within one process.
 */
#include "bridge/diag/config_dir.hpp"

#include "tests/support/temp_home.hpp"

namespace tamboa {
namespace {

using testing::mode_of;

class ConfigDir : public testing::TempHome {};

// One environment and the folders it must give; nullopt means that no folder may be returned.
struct EnvRow {
  const char* config_dir;  // nullptr: unset
  const char* xdg;
  const char* home;
  const char* log_dir;
  std::optional<std::string> want_config;
  std::optional<std::string> want_logs;
};

// An empty string is set as such, so rows can tell an empty variable from a missing one.
void set_or_unset(const char* name, const char* value) {
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

TEST_F(ConfigDir, ResolvesFromTheEnvironmentOnEveryCall) {
  // A relative XDG folder is passed over in favour of HOME, but a relative override is final:
  // "rel/tb" gives no folder even though HOME is "/h". The log folder works the same way, so
  // "logs" gives none instead of falling back to "/srv/tb/logs". An absolute log folder stands
  // even when no config folder can be found.
  const EnvRow rows[] = {
      {"/srv/tb", "/x", "/h", nullptr, "/srv/tb", "/srv/tb/logs"},
      {"/srv/tb ", nullptr, "/h", nullptr, "/srv/tb ", "/srv/tb /logs"},  // blanks kept
      {"", "/xdg", "/h", nullptr, "/xdg/TamBoa", "/xdg/TamBoa/logs"},      // empty is unset
      {nullptr, "relative", "/h", nullptr, "/h/.config/TamBoa", "/h/.config/TamBoa/logs"},
      {nullptr, nullptr, "/h", "", "/h/.config/TamBoa", "/h/.config/TamBoa/logs"},
      {nullptr, nullptr, "/h", "/var/log/tb", "/h/.config/TamBoa", "/var/log/tb"},
      // never a relative folder
      {"rel/tb", nullptr, "/h", nullptr, std::nullopt, std::nullopt},
      {" /srv/tb", nullptr, "/h", nullptr, std::nullopt, std::nullopt},
      {"F:\\TamBoa", nullptr, "/h", nullptr, std::nullopt, std::nullopt},
      {nullptr, nullptr, "home", nullptr, std::nullopt, std::nullopt},
      {nullptr, nullptr, nullptr, nullptr, std::nullopt, std::nullopt},
      {nullptr, nullptr, nullptr, "/var/log/tb", std::nullopt, "/var/log/tb"},
      {"/srv/tb", nullptr, nullptr, "logs", "/srv/tb", std::nullopt},
  };
  for (const auto& row : rows) {
    // All four variables are written for each row, so no value leaks in from the row before.
    set_or_unset("TAM_BOA_CONFIG_DIR", row.config_dir);
    set_or_unset("XDG_CONFIG_HOME", row.xdg);
    set_or_unset("HOME", row.home);
    set_or_unset("TAM_BOA_LOG_DIR", row.log_dir);
    const auto config = diag::config_dir();
    const auto logs = diag::log_dir();
    const std::string where = row.config_dir ? row.config_dir : "(unset)";
    EXPECT_EQ(config.has_value(), row.want_config.has_value()) << where;
    // Both sides are tested before they are dereferenced, since a failed EXPECT_EQ does not stop
    // the test.
    if (config && row.want_config) {
      EXPECT_EQ(config->string(), *row.want_config) << where;
    }
    EXPECT_EQ(logs.has_value(), row.want_logs.has_value()) << where;
    if (logs && row.want_logs) {
      EXPECT_EQ(logs->string(), *row.want_logs) << where;
    }
  }
}

TEST_F(ConfigDir, CreatesMissingFoldersPrivate) {
  const auto deep = home / "a" / "b" / "c";
  // False means no error. Every level that was created must be private, not just the last one.
  EXPECT_FALSE(diag::create_private_dirs(deep));
  for (const auto& p : {home / "a", home / "a" / "b", deep}) EXPECT_EQ(mode_of(p), 0700u) << p;
  EXPECT_FALSE(diag::create_private_dirs(deep));  // already there
  testing::write_bytes(home / "file", "x");
  // A plain file stands where a parent folder is needed, so this must report an error.
  EXPECT_TRUE(diag::create_private_dirs(home / "file" / "sub"));
}

TEST(DriveF, TestsOnlyTheFirstThreeCharacters) {
  // A match takes the letter F in either case, a colon, then a slash of either kind. "F:" is too
  // short, "F:TamBoa" has no slash, and a leading blank shifts the letter out of first place.
  const std::pair<std::optional<std::string_view>, bool> rows[] = {
      {"F:\\TamBoa", true}, {"f:/x", true}, {"F:\\", true}, {"f:/", true},
      {"F:", false},         {"F:TamBoa", false}, {"C:\\TamBoa", false}, {"G:/x", false},
      {"", false},           {"/home/u", false},  {std::nullopt, false}, {" F:\\", false},
  };
  for (const auto& [text, want] : rows) {
    EXPECT_EQ(diag::is_drive_f_path(text), want) << text.value_or("(absent)");
  }
}

}  // namespace
}  // namespace tamboa
