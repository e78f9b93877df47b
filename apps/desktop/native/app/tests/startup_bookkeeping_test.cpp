/*
 * Runs the bookkeeping of one application start inside a temporary home and checks the files and
 * log lines it leaves. State passes from one start to the next through the config folder: run-open
 * stays behind unless clear_run_open removes it, and the next start turns a leftover into
 * crash.txt. Calling start() twice in a test therefore plays two launches in a row. The last test
 * checks how a parent process's image path becomes a short name.
 */
#include "desktop/native/app/startup_bookkeeping.hpp"

#include "bridge/diag/log_writer.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

class StartupBookkeeping : public testing::TempHome {
 protected:
  // One start's bookkeeping, as the application run does it.
  void start(std::string_view version = "0.1.0") {
    // The check has to come before the mark. mark_run_open writes the very file the check looks
    // for, so in the other order each start would report a killed run.
    check_previous_run(config);
    mark_run_open(config);
    note_version_start(config, version);
    log_start_parent();
    diag::flush_logs();
  }
  std::string log() const { return read_bytes(config / "logs" / "dorvel.log"); }
  // The search resumes one character after each match, until find returns npos.
  static std::size_t count(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(StartupBookkeeping, VeryFirstStart) {
  start();
  EXPECT_FALSE(fs::exists(config / "crash.txt"));
  EXPECT_EQ(read_bytes(config / "run-open"), "1");
  EXPECT_EQ(read_bytes(config / "updates" / "started-version"), "0.1.0");
  const auto text = log();
  const auto first_start = text.find("update step=first-start");
  const auto parent = text.find("start parent=");
  ASSERT_NE(first_start, std::string::npos) << text;
  ASSERT_NE(parent, std::string::npos) << text;
  EXPECT_LT(first_start, parent);
}

TEST_F(StartupBookkeeping, StartAfterACleanQuit) {
  start();
  clear_run_open(config);
  start();
  EXPECT_FALSE(fs::exists(config / "crash.txt"));
  // The second start has the same version, so the count stays at the one line from the first.
  EXPECT_EQ(count(log(), "update step=first-start"), 1u);
}

TEST_F(StartupBookkeeping, StartAfterAKillReportsThePreviousRun) {
  start();
  start();  // run-open was left behind
  EXPECT_EQ(read_bytes(config / "crash.txt"), "version=0.1.0 os=linux loc=run:0 unclean=1 msg=previous-run-ended");
  // The mark is in place again after the report, so another kill would be noticed too.
  EXPECT_EQ(read_bytes(config / "run-open"), "1");
}

TEST_F(StartupBookkeeping, AFailureReportIsNeverReplaced) {
  start();
  // Both leftovers exist now, run-open and a real report. The real one must survive byte for byte.
  write_bytes(config / "crash.txt", "version=0.1.0 os=linux loc=place:12 unclean=0 msg=real");
  start();
  EXPECT_EQ(read_bytes(config / "crash.txt"), "version=0.1.0 os=linux loc=place:12 unclean=0 msg=real");
  EXPECT_EQ(read_bytes(config / "run-open"), "1");
}

TEST_F(StartupBookkeeping, StartedVersion) {
  fs::create_directories(config / "updates");
  write_bytes(config / "updates" / "started-version", "  0.1.0\r\n");
  start();
  // Spaces and line ends are ignored in the comparison, so the version counts as already started
  // and the file is not rewritten.
  EXPECT_EQ(read_bytes(config / "updates" / "started-version"), "  0.1.0\r\n");
  EXPECT_EQ(count(log(), "update step=first-start"), 0u);

  start("0.2.0");
  EXPECT_EQ(read_bytes(config / "updates" / "started-version"), "0.2.0");
  EXPECT_EQ(count(log(), "update step=first-start"), 1u);
}

TEST_F(StartupBookkeeping, UnwritableFolderOnlyLosesTheBookkeeping) {
  // A plain file sits where a parent folder is needed, so nothing can be created below it. An
  // exception from any of the three calls would fail the test.
  write_bytes(home / "blocked", "a file where the folder should be");
  const fs::path folder = home / "blocked" / "config";
  check_previous_run(folder);
  mark_run_open(folder);
  note_version_start(folder, "0.1.0");
  EXPECT_FALSE(fs::exists(folder));
}

TEST(ParentName, FromTheParentsImage) {
  struct Case {
    std::optional<std::string> image;
    const char* name;
  };
  // The name is what follows the last slash or backslash once outer spaces are trimmed.
  // "/usr/bin/" leaves nothing after the slash and so gives "none".
  const Case cases[] = {
      {"/usr/bin/bash", "bash"},
      {"  /usr/lib/systemd/systemd  ", "systemd"},
      {"C:\\Windows\\explorer.exe", "explorer.exe"},
      {"/usr/bin/", "none"},
      {"", "none"},
      {"   ", "none"},
      {"d:name", "none"},
      {std::nullopt, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(parent_name(c.image), c.name) << c.image.value_or("(gone)");
}

}  // namespace
}  // namespace tamboa::app
