/*
 * Checks locked read-change-write updates of a small state file, and the making of private
 * folders. Most cases pass append_x as the change, so the number of x's in the file tells how many
 * updates took effect. The options decide what happens to links and unreadable files and how long
 * to wait for the lock, and the cases check both the result and what is left on disk.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/temp_home.hpp"

namespace tamboa::platform {
namespace {

using testing::mode_of;
using testing::read_bytes;
using testing::write_bytes;

class StateFile : public testing::TempHome {
 protected:
  std::string path() const { return (home / "state.json").string(); }
};

// Treats a missing or empty file as zero x's and any other character as unreadable content. So no
// file gives "x", "xx" gives "xxx", and "first" is reported as unreadable.
StateChange append_x(const std::optional<std::string>& current) {
  if (current && *current != "" && current->find_first_not_of('x') != std::string::npos) {
    return StateChange::unreadable();
  }
  return StateChange::write(current.value_or("") + "x");
}

TEST_F(StateFile, MissingFileStartsEmptyAndIsWrittenPrivate) {
  EXPECT_EQ(update_state_file(path(), {}, append_x), StateResult::written);
  EXPECT_EQ(read_bytes(path()), "x");
  EXPECT_EQ(mode_of(path()), 0600u);
}

TEST_F(StateFile, EachUnreadableFileIsKeptUnderItsOwnName) {
  std::vector<std::string> moved;
  StateFileOptions options;
  options.moved_aside = [&](const std::string& to) { moved.push_back(to); };
  // The second round finds the .bad name already taken, so it must choose a new one instead of
  // overwriting the first copy.
  for (const char* bad : {"first", "second"}) {
    write_bytes(path(), bad);
    EXPECT_EQ(update_state_file(path(), options, append_x), StateResult::written);
    EXPECT_EQ(read_bytes(path()), "x");
  }
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0], path() + ".bad");
  EXPECT_EQ(moved[1], path() + ".bad.2");
  EXPECT_EQ(read_bytes(path() + ".bad"), "first");
  EXPECT_EQ(read_bytes(path() + ".bad.2"), "second");
}

TEST_F(StateFile, ALinkInPlaceOfTheFileIsMovedAsideAndItsTargetLeftAlone) {
  write_bytes(home / "target", "kept");
  ASSERT_EQ(::symlink((home / "target").c_str(), path().c_str()), 0);
  // This failed update must also leave the link in place, because the next update needs it there.
  EXPECT_EQ(update_state_file(path(), {}, append_x), StateResult::failed) << "unless asked, a link fails";
  EXPECT_EQ(read_bytes(home / "target"), "kept");
  StateFileOptions options;
  options.move_links_aside = true;
  EXPECT_EQ(update_state_file(path(), options, append_x), StateResult::written);
  EXPECT_EQ(read_bytes(home / "target"), "kept");
  EXPECT_EQ(read_bytes(path()), "x");
  // The link itself was moved, not a copy of its target's content.
  EXPECT_TRUE(std::filesystem::is_symlink(path() + ".bad"));
}

TEST_F(StateFile, ALinkTheUserKeepsIsWrittenThroughWhenAsked) {
  std::filesystem::create_directories(home / "dotfiles");
  write_bytes(home / "dotfiles" / "state.json", "xx");
  // The link text is relative, so it has to be resolved against the link's folder and not the
  // working folder of the test.
  ASSERT_EQ(::symlink("dotfiles/state.json", path().c_str()), 0);
  std::vector<std::string> refused;
  StateFileOptions options;
  options.write_through_links = true;
  options.link_refused = [&](const std::string& reason) { refused.push_back(reason); };
  EXPECT_EQ(update_state_file(path(), options, append_x), StateResult::written);
  // Renaming a new file over the path would have replaced the link with a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(path()));
  EXPECT_EQ(read_bytes(home / "dotfiles" / "state.json"), "xxx");
  EXPECT_TRUE(refused.empty());
  std::filesystem::remove(path());
  // A dangling link has no file to write through to, and the target must not be created. The
  // reason given names the full path although the link text is relative.
  ASSERT_EQ(::symlink("nowhere.json", path().c_str()), 0);
  EXPECT_EQ(update_state_file(path(), options, append_x), StateResult::failed);
  EXPECT_TRUE(std::filesystem::is_symlink(path()));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], "the file is a symbolic link to " + home.string() +
                            "/nowhere.json, which does not exist, so it was left untouched");
}

TEST_F(StateFile, ABusyLockGivesUpAfterItsWait) {
  // The lock is a separate file beside the state file, so this name must match the one
  // update_state_file uses.
  FileLock held(path() + ".lock", std::chrono::milliseconds(0));
  ASSERT_TRUE(held.held());
  StateFileOptions options;
  options.lock_wait = std::chrono::milliseconds(20);
  // flock locks belong to the open file, so a second open in this process contends.
  EXPECT_EQ(update_state_file(path(), options, append_x), StateResult::lock_busy);
}

TEST_F(StateFile, ParallelUpdatesLoseNothing) {
  std::vector<std::thread> threads;
  StateFileOptions options;
  // Up to eight threads queue for one lock, so the wait is long. With a short one some updates
  // would end as lock_busy and the count would fall below 80.
  options.lock_wait = std::chrono::seconds(20);
  std::atomic<int> written{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) written += update_state_file(path(), options, append_x) == StateResult::written;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(written.load(), 80);
  // Two threads that both read n x's would both write n + 1, so a lost update shows as a file
  // shorter than the count of successes.
  EXPECT_EQ(read_bytes(path()), std::string(80, 'x'));
}

TEST_F(StateFile, PrivateFoldersAreMadeWithParents) {
  const std::string deep = (home / "a" / "b" / "c").string();
  // The result is an error that tests false on success.
  EXPECT_FALSE(create_private_dirs(deep));
  EXPECT_EQ(mode_of(home / "a"), 0700u);
  EXPECT_EQ(mode_of(deep), 0700u);
  write_bytes(home / "file", "x");
  // A regular file stands where a parent folder is needed, so this must report an error.
  EXPECT_TRUE(create_private_dirs((home / "file" / "sub").string()));
  EXPECT_EQ(real_folder("relative"), std::nullopt);
  EXPECT_EQ(real_folder((home / "file").string()), std::nullopt);
}

}  // namespace
}  // namespace tamboa::platform
