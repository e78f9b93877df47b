/*
 * Covers how agent files are replaced and how their backups are named, sorted and tidied. Writes
 * are made to fail at each step in turn to show that the target is whole afterwards, with no
 * staging file beside it. The naming tests use plain paths without touching the disk. The sweep
 * tests fill a folder with leftovers and check what is deleted, restored, moved to the backup
 * folder or left alone.
 */
#include "adapters/installers/backup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/temp_home.hpp"

namespace tamboa::backup {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

class Backups : public testing::TempHome {
 protected:
  // Errors go to ec instead of being thrown, so a missing folder gives an empty set.
  std::set<std::string> names_in(const fs::path& folder) const {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      names.insert(it->path().filename().string());
    }
    return names;
  }
};

TEST_F(Backups, AtomicWriteLeavesTheTargetWholeWhateverStepFails) {
  const fs::path target = home / ".claude" / "settings.json";
  // Each round writes the old content again, since the last step leaves the new one behind.
  for (int step = 0; step <= static_cast<int>(platform::ReplaceStep::sync_folder); ++step) {
    fs::create_directories(target.parent_path());
    write_bytes(target, "{\"old\":true}\n");
    platform::ReplaceOptions options;
    // The fault reports a full disk at the chosen step and lets the others pass.
    options.fault = [step](platform::ReplaceStep at) { return static_cast<int>(at) == step ? ENOSPC : 0; };
    // atomic_write returns an error, so true means that it failed.
    EXPECT_TRUE(atomic_write(target, "{\"new\":true}\n", options)) << step;
    // By the time the folder is synced the rename is done. A failure there is still reported, but
    // the new content is already in place, while a failure at an earlier step leaves the old.
    const bool renamed = step == static_cast<int>(platform::ReplaceStep::sync_folder);
    EXPECT_EQ(read_bytes(target), renamed ? "{\"new\":true}\n" : "{\"old\":true}\n") << step;
    EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"settings.json"}) << step;
  }
  EXPECT_FALSE(atomic_write(target, "{\"new\":true}\n"));
  EXPECT_EQ(read_bytes(target), "{\"new\":true}\n");
  EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"settings.json"});
}

TEST_F(Backups, AtomicWriteCreatesTheFolderAndTheFile) {
  const fs::path target = home / "a" / "b" / "hooks.json";
  ASSERT_FALSE(atomic_write(target, "{}\n"));
  EXPECT_EQ(read_bytes(target), "{}\n");
  EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"hooks.json"});
}

TEST(BackupNames, SiblingsAndBackupPaths) {
  const fs::path file = "/home/u/.claude/settings.json";
  const auto temp = temp_sibling(file);
  EXPECT_EQ(temp.parent_path(), "/home/u/.claude");
  EXPECT_TRUE(temp.filename().string().starts_with(".settings.json.tamboa-tmp-"));
  EXPECT_NE(temp_sibling(file), temp) << "each writer stages under its own name";
  EXPECT_EQ(aside_copy(file), "/home/u/.claude/.settings.json.tamboa-old");
  // The suffix is the time in milliseconds since 1970. An earlier time is clamped to 0 instead of
  // giving a negative number, which would put a second dash in front of the digits.
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));
  EXPECT_EQ(backup_path("/cfg", file, at), "/cfg/backups/claude/settings.json.tamboa-backup-1700000000123");
  const auto before_1970 = std::chrono::system_clock::time_point(std::chrono::milliseconds(-5));
  // The path ends in a slash and so has no file name; hooks.json stands in for it, and the label
  // still comes from ".codex".
  EXPECT_EQ(backup_path("/cfg", "/home/u/.codex/", before_1970), "/cfg/backups/codex/hooks.json.tamboa-backup-0");
}

TEST(BackupNames, OneLabelRuleForEveryAgentFolder) {
  struct Row {
    const char* file;
    const char* label;
  };
  // The label comes from the nearest useful folder above the file. Names such as "hooks", "config"
  // and "plugins" are passed over, but "extensions" is not. Letters are lowered, and characters
  // like "_", "!" and the leading dot are dropped while inner dashes stay. "___" is left with
  // nothing, so the search moves up to "srv"; if nothing is found, the label is "unknown".
  const Row rows[] = {
      {"/home/u/.gemini/hooks/x.json", "gemini"},
      {"/home/u/.kimi-code/config.toml", "kimi-code"},
      {"/home/u/.gemini/config/hooks.json", "gemini"},
      {"/home/u/Documents/Cline/Hooks/PreToolUse", "cline"},
      {"/home/u/.cline/plugins/tam-boa.js", "cline"},
      {"/home/u/.config/devin/config.json", "devin"},
      {"/xdg/devin/config.json", "devin"},
      {"/home/u/.config/opencode/plugins/tam-boa.js", "opencode"},
      {"/home/u/.pi/agent/extensions/tam-boa.js", "extensions"},
      {"/home/u/My_Folder!/x", "myfolder"},
      {"/srv/___/hooks/x", "srv"},
      {"/hooks/x", "unknown"},
      {"x", "unknown"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(backup_folder("/cfg", row.file), fs::path("/cfg/backups") / row.label) << row.file;
  }
  EXPECT_EQ(backup_label("/home/u/Claude Code!"), "claudecode");
  EXPECT_EQ(backup_label("/home/u/.cursor-cli"), "cursor-cli");
}

TEST(BackupNames, SortKeyIsTheNumberAfterTheLastDash) {
  struct Row {
    const char* name;
    SortKey key;
  };
  // All bits set is 2^128 - 1, the number ending in 455 below. The next one up no longer fits and
  // gives 0, as do missing digits and trailing letters. A plus sign before the digits is accepted.
  const SortKey max = ~SortKey(0);
  const Row rows[] = {
      {"/b/settings.json.tamboa-backup-1700000000123", 1700000000123u},
      {"/b/settings.json", 0},
      {"/b/x-+12", 12},
      {"/b/x-+", 0},
      {"/b/x-12a", 0},
      {"/b/x-", 0},
      {"/b/x-340282366920938463463374607431768211455", max},
      {"/b/x-340282366920938463463374607431768211456", 0},
      {"/b/", 0},
  };
  for (const auto& row : rows) EXPECT_TRUE(backup_sort_key(row.name) == row.key) << row.name;
}

TEST_F(Backups, SweepRestoresClearsAndMovesIntoTheFolderRestoreLooksIn) {
  const fs::path folder = home / ".claude";
  // A folder whose name carries the staging suffix must stay, as must the symlink made below: the
  // sweep acts on neither.
  fs::create_directories(folder / "tamboa-dir.tamboa-tmp");
  write_bytes(folder / ".settings.json.tamboa-tmp-0a1b", "half");
  // Of these leftovers the half-written staging file and the empty backup are deleted. The backup
  // with content and the creation marker move to the backup folder.
  write_bytes(folder / "settings.json.tamboa-backup-5", "");
  write_bytes(folder / "settings.json.tamboa-backup-7", "{\"a\":1}");
  write_bytes(folder / "settings.json.tamboa-created-8", "created\n");
  // Being empty is no reason to delete a file. This one carries no backup or staging suffix and
  // stays.
  write_bytes(folder / "tam-boa.json", "");
  write_bytes(folder / "mine.json", "{}");
  write_bytes(folder / ".keybindings.json.tamboa-old", "[1]");  // its file is missing: put back
  write_bytes(folder / "other.json", "now");
  write_bytes(folder / ".other.json.tamboa-old", "then");  // its file is there: left alone
  fs::create_symlink(home / "mine", folder / "link.tamboa-backup-9");

  sweep_agent_folders(config, folder);

  EXPECT_EQ(names_in(folder), (std::set<std::string>{"tamboa-dir.tamboa-tmp", "tam-boa.json", "mine.json",
                                                       "keybindings.json", "other.json", ".other.json.tamboa-old",
                                                       "link.tamboa-backup-9"}));
  EXPECT_EQ(read_bytes(folder / "keybindings.json"), "[1]");
  const fs::path moved = backup_folder(config, folder / "settings.json");
  // Moved files must land in the folder that backup_folder gives for the original, because a
  // restore looks there.
  EXPECT_EQ(moved, config / "backups" / "claude");
  EXPECT_EQ(names_in(moved), (std::set<std::string>{"settings.json.tamboa-backup-7", "settings.json.tamboa-created-8"}));
  EXPECT_EQ(read_bytes(moved / "settings.json.tamboa-backup-7"), "{\"a\":1}");
}

TEST_F(Backups, AnAsideCopyOfAKilledRunComesBackAtTheNextStart) {
  const fs::path folder = home / ".codex";
  fs::create_directories(folder);
  // An old two-rename write stopped between its renames: no target, the
  // whole old file beside it.
  write_bytes(folder / ".hooks.json.tamboa-old", "{\"hooks\":{\"Stop\":[]}}\n");
  // Restoring is a step of its own here. The sweep further down is shown to do it as well.
  restore_aside_copies(folder);
  EXPECT_EQ(read_bytes(folder / "hooks.json"), "{\"hooks\":{\"Stop\":[]}}\n");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"hooks.json"});
  // An empty one stands for an empty file and comes back too.
  write_bytes(folder / ".empty.json.tamboa-old", "");
  sweep_agent_folders(config, folder);
  EXPECT_TRUE(fs::exists(folder / "empty.json"));
}

TEST_F(Backups, SweepOfAMissingFolderDoesNothing) {
  sweep_agent_folders(config, home / "nothing here");
  // The backup folder must not be created when there is nothing to move into it.
  EXPECT_FALSE(fs::exists(config / "backups"));
}

}  // namespace
}  // namespace tamboa::backup
