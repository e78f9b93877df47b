/*
 * Pins the exact text of the crash line and the behaviour of the file that holds it. The line
 * tests compare whole strings, so a changed separator, order or field fails them. The file tests
 * write below the fixture's folders and read the bytes back, including the cases where nothing may
 * be written.
 */
#include "desktop/native/crash/crash_file.hpp"
#include "desktop/native/crash/crash_report.hpp"
#include "desktop/native/version/program_version.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// Taken from the program's own version constant, so a version change needs no edit here.
const std::string prefix = "version=" + std::string(program_version) + " os=linux loc=";

TEST(CrashReport, LineHasEveryField) {
  EXPECT_EQ(crash_report("src/app/place.rs", 12, "first line\n  second   line", false),
            prefix + "place:12 unclean=0 msg=first line second line");
  EXPECT_EQ(crash_report("run", 0, "previous-run-ended", true), prefix + "run:0 unclean=1 msg=previous-run-ended");
  // The largest 32-bit unsigned value must print in full, not as -1.
  EXPECT_EQ(crash_report("a.cpp", 4294967295u, "panic", false), prefix + "a:4294967295 unclean=0 msg=panic");
}

TEST(CrashReport, BlankMessageIsRedacted) {
  // A message without words is replaced by the filter's own text, so the msg field does not end up
  // empty.
  EXPECT_EQ(crash_report("x.cpp", 1, " \n\t \r\n", false), prefix + "x:1 unclean=0 msg=page redacted");
  EXPECT_EQ(crash_report("x.cpp", 1, "", false), prefix + "x:1 unclean=0 msg=page redacted");
}

TEST(CrashReport, MessageWordsWithPathsAreDropped) {
  // The message is a log-safe text: no folder names reach the report.
  EXPECT_EQ(crash_report("x.cpp", 1, "cannot open /home/me/secret.txt now", false),
            prefix + "x:1 unclean=0 msg=cannot open now");
}

TEST(CrashReport, LocationNames) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Bytes are filtered one by one, so both bytes of an accented letter go and the plain letters
  // around them stay. "dir/" has an empty last component, and the only dot of ".hidden" is its
  // first character; both leave nothing and fall back to "mod".
  const Case cases[] = {
      {"/a/b/place.cpp", "place"},
      {"C:\\src\\main.rs", "main"},
      {"mixed/dir\\file_1.hpp", "file_1"},
      {"no_extension", "no_extension"},
      {"two.dots.cpp", "twodots"},
      {"caf\xC3\xA9-x.cpp", "cafx"},
      {"\xC3\xA9\xC3\xA9.cpp", "mod"},
      {"", "mod"},
      {"dir/", "mod"},
      {".hidden", "mod"},
  };
  for (const auto& c : cases) EXPECT_EQ(crash_location_name(c.path), c.name) << c.path;
}

class CrashFile : public testing::TempHome {};

TEST_F(CrashFile, CreatesMissingFoldersAndReplacesTheWholeFile) {
  const fs::path folder = config / "deeper" / "still";
  write_crash_file(folder, "first report that is long");
  EXPECT_EQ(read_bytes(folder / "crash.txt"), "first report that is long");
  EXPECT_EQ(testing::mode_of(folder / "crash.txt"), 0600u);
  // Shorter than the first report, so a leftover tail would show.
  write_crash_file(folder, "second");
  EXPECT_EQ(read_bytes(folder / "crash.txt"), "second");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(CrashFile, BlankLineWritesNothing) {
  fs::create_directories(config);
  // The old content is the proof: a blank line must return before the file is touched.
  write_bytes(config / "crash.txt", "kept");
  write_crash_file(config, "  \n ");
  EXPECT_EQ(read_bytes(config / "crash.txt"), "kept");
}

TEST_F(CrashFile, UnwritableFolderIsIgnored) {
  // A regular file in the path makes creating the folder fail whatever rights the test runs with.
  write_bytes(home / "plain-file", "x");
  write_crash_file(home / "plain-file" / "below", "line");  // a file where a folder should be
  EXPECT_FALSE(fs::exists(home / "plain-file" / "below"));
}

}  // namespace
}  // namespace tamboa::app
