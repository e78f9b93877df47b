/*
 * Checks that a file's content is replaced through a temporary file and a rename, so that a reader
 * finds either the old bytes or the new ones. One case makes each listed step fail in turn, and
 * the others cover file modes, left-over temporary files, refused paths and a rename that does not
 * overwrite. The functions return an error code, so a true result means failure.
 */
#include "platform/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/temp_home.hpp"

namespace tamboa::platform {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_bytes;
using testing::write_bytes;

class ReplaceFile : public testing::TempHome {
 protected:
  fs::path target() const { return home / "agent" / "settings.json"; }
  // The order of directory entries is not specified, so comparing this list directly works only
  // while one name is expected.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target().parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

// A step missing from this list would not have its failure tested.
constexpr ReplaceStep all_steps[] = {
    ReplaceStep::make_folder, ReplaceStep::clear_temp, ReplaceStep::create_temp,
    ReplaceStep::write,       ReplaceStep::set_mode,   ReplaceStep::sync_file,
    ReplaceStep::close_file,  ReplaceStep::rename,     ReplaceStep::sync_folder,
};

TEST_F(ReplaceFile, AFailureAtAnyStepLeavesTheTargetWholeAndNoTemporaryFile) {
  for (const auto step : all_steps) {
    SCOPED_TRACE(static_cast<int>(step));
    // The folder and the old content are set up anew for each step, so no round depends on the one
    // before.
    fs::create_directories(target().parent_path());
    write_bytes(target(), "old content");
    ReplaceOptions options;
    options.temp_path = (target().parent_path() / ".settings.json.tamboa-tmp").string();
    // A nonzero errno makes the chosen step fail, while 0 lets the other steps run as usual.
    options.fault = [step](ReplaceStep at) { return at == step ? EIO : 0; };
    const auto err = replace_file(target().string(), "new content, long enough to be written in two halves", options);
    EXPECT_EQ(err, std::error_code(EIO, std::generic_category()));
    // Before the rename the old bytes stand; the folder sync fails after it.
    EXPECT_EQ(read_bytes(target()), step == ReplaceStep::sync_folder
                                        ? "new content, long enough to be written in two halves"
                                        : "old content");
    // One name left means the temporary file is gone, even when the failure came after it was
    // created.
    EXPECT_EQ(folder_names(), std::vector<std::string>{"settings.json"});
  }
}

TEST_F(ReplaceFile, ANewFileGetsTheNewFileModeAndItsFolder) {
  ReplaceOptions options;
  options.new_file_mode = 0755;
  ASSERT_FALSE(replace_file(target().string(), "#!/bin/sh\n", options));
  EXPECT_EQ(read_bytes(target()), "#!/bin/sh\n");
  // The umask can only be read by setting it, so it is cleared for a moment and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 the mode stays 0755, and with 077 it becomes 0700.
  EXPECT_EQ(mode_of(target()), 0755u & ~mask);
  EXPECT_EQ(mode_of(target().parent_path()), 0700u);
}

TEST_F(ReplaceFile, AnExistingFileKeepsItsModeWithTheRequiredBits) {
  fs::create_directories(target().parent_path());
  write_bytes(target(), "x");
  ::chmod(target().c_str(), 0640);
  // Without options the mode comes from the file being replaced.
  ASSERT_FALSE(replace_file(target().string(), "y"));
  EXPECT_EQ(mode_of(target()), 0640u);
  ReplaceOptions options;
  options.required_bits = 0700;
  ASSERT_FALSE(replace_file(target().string(), "z", options));
  // The required bits are added to the old mode: 0640 | 0700 = 0740.
  EXPECT_EQ(mode_of(target()), 0740u);
}

TEST_F(ReplaceFile, ALeftOverTemporaryFileOrLinkIsNeverWrittenThrough) {
  fs::create_directories(target().parent_path());
  const fs::path victim = home / "victim";
  write_bytes(victim, "keep me");
  const fs::path temp = target().parent_path() / ".settings.json.tamboa-tmp";
  // Opening this name for writing without removing it first would follow the link and overwrite
  // the victim.
  fs::create_symlink(victim, temp);
  ReplaceOptions options;
  options.temp_path = temp.string();
  ASSERT_FALSE(replace_file(target().string(), "new", options));
  EXPECT_EQ(read_bytes(victim), "keep me");
  EXPECT_EQ(read_bytes(target()), "new");
  // This looks at the name itself, so a left-over link would count even if its target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
}

TEST_F(ReplaceFile, EmptyContentAndRefusedPaths) {
  ASSERT_FALSE(replace_file(target().string(), ""));
  EXPECT_TRUE(fs::is_regular_file(target()));
  // Empty content is valid and leaves an empty file, not a missing one.
  EXPECT_EQ(fs::file_size(target()), 0u);
  EXPECT_TRUE(replace_file("", "x"));
  // A path ending in a slash names no file to write.
  EXPECT_TRUE(replace_file((home / "folder/").string(), "x"));
  fs::create_directories(home / "dir");
  EXPECT_TRUE(replace_file((home / "dir").string(), "x")) << "a folder is not replaced";
  EXPECT_TRUE(fs::is_directory(home / "dir"));
}

TEST_F(ReplaceFile, RenameNoReplaceRefusesAnExistingTarget) {
  write_bytes(home / "a", "a");
  write_bytes(home / "b", "b");
  // A plain rename would silently overwrite the target here.
  EXPECT_EQ(rename_no_replace((home / "a").string(), (home / "b").string()), std::errc::file_exists);
  EXPECT_EQ(read_bytes(home / "b"), "b");
  // The refused rename left its source in place, so the same file can still be moved to a free
  // name.
  EXPECT_FALSE(rename_no_replace((home / "a").string(), (home / "c").string()));
  EXPECT_EQ(read_bytes(home / "c"), "a");
  EXPECT_FALSE(fs::exists(home / "a"));
}

}  // namespace
}  // namespace tamboa::platform
