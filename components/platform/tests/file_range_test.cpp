/*
 * Checks reading a byte range of a regular file, resolving a path to a real file, and listing the
 * names of running processes. The file cases build their inputs in the fixture's temporary home
 * and look at error and bytes together, so a refusal must carry an error and no data. The process
 * case uses the test program itself as a name known to be in the list.
 */
#include "platform/file_range.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/files.hpp"
#include "platform/process_names.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::platform {
namespace {

using testing::write_bytes;

class FileRange : public testing::TempHome {};

TEST_F(FileRange, SizeAndBytesFromAnOffsetOfARegularFile) {
  const auto file = (home / "log.jsonl").string();
  write_bytes(file, "0123456789");
  EXPECT_EQ(regular_file_size(file), 10u);
  EXPECT_EQ(read_file_range(file, 3, 4).bytes, "3456");
  // Only two bytes remain from offset 8 of 10, so the range is cut at the end of the file.
  EXPECT_EQ(read_file_range(file, 8, 100).bytes, "89");
  // Starting beyond the end is an empty read, not a failure.
  const auto past = read_file_range(file, 20, 5);
  EXPECT_EQ(past.error, 0);
  EXPECT_EQ(past.bytes, "");
}

TEST_F(FileRange, LinksFoldersFifosAndMissingFilesAreRefused) {
  const auto file = (home / "real.jsonl").string();
  write_bytes(file, "secret");
  const auto link = (home / "link.jsonl").string();
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  const auto fifo = (home / "fifo.jsonl").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link leads to a readable regular file, so its refusal shows that links are not followed.
  // The fifo has no writer, so an open that waits for one would hang here.
  for (const auto& refused : {link, fifo, home.string(), (home / "missing").string()}) {
    EXPECT_FALSE(regular_file_size(refused)) << refused;
    const auto read = read_file_range(refused, 0, 10);
    EXPECT_NE(read.error, 0) << refused;
    EXPECT_EQ(read.bytes, "") << refused;
  }
}

TEST_F(FileRange, RealFileResolvesLinksAndRefusesFolders) {
  std::filesystem::create_directories(home / "a");
  const auto file = (home / "a" / "t.jsonl").string();
  write_bytes(file, "x");
  const auto real_home = real_folder(home.string());
  ASSERT_TRUE(real_home);
  ASSERT_EQ(::symlink((home / "a").c_str(), (home / "b").c_str()), 0);
  // The expected path starts from the resolved home, because the temporary folder's own path may
  // pass through a link.
  EXPECT_EQ(real_file((home / "b" / "t.jsonl").string()), *real_home + "/a/t.jsonl");
  EXPECT_FALSE(real_file((home / "a").string()));
  EXPECT_FALSE(real_file("a/t.jsonl"));
  EXPECT_FALSE(real_file((home / "a" / "none").string()));
}

TEST(RunningProcessNames, HoldTheTestProgramLowerCasedAndOnce) {
  const auto names = running_process_names();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // In a sorted list equal names are neighbours, so this finds any duplicate.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // This binary runs, under its own file name.
  const auto self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  // The name is compared as it stands, so the test binary's file name must have no capitals.
  EXPECT_NE(std::find(names.begin(), names.end(), self), names.end()) << self;
  for (const auto& name : names) {
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(std::count_if(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }), 0)
        << name;
  }
}

}  // namespace
}  // namespace tamboa::platform
