#include "platform/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_home.hpp"

namespace tamboa::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ChildProcessTest : public testing::TempHome {
 protected:
  fs::path script(const std::string& name, const std::string& body, unsigned mode = 0755) {
    const fs::path p = home / name;
    std::ofstream(p) << body;
    ::chmod(p.c_str(), mode);
    return p;
  }
  static bool gone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }
};

TEST_F(ChildProcessTest, PathLookupTakesOnlyAbsoluteFoldersAndExecutableFiles) {
  fs::create_directories(home / "a");
  fs::create_directories(home / "b");
  fs::create_directories(home / "c" / "tool");  // a folder of that name does not count
  script("a/tool", "#!/bin/sh\n", 0644);      // not executable
  const auto found = script("b/tool", "#!/bin/sh\n");
  const std::string a = (home / "a").string(), b = (home / "b").string(), c = (home / "c").string();
  EXPECT_EQ(find_in_path(c + ":" + a + ":" + b, "tool"), found.string());
  EXPECT_EQ(find_in_path(b + "/", "tool"), found.string());
  EXPECT_FALSE(find_in_path(c + ":" + a, "tool"));
  // Empty and relative entries stand for the working folder: never searched.
  const fs::path before = fs::current_path();
  ASSERT_EQ(::chdir(b.c_str()), 0);
  EXPECT_FALSE(find_in_path(":.:b::", "tool"));
  EXPECT_FALSE(find_in_path("", "tool"));
  fs::current_path(before);
  EXPECT_FALSE(find_in_path(b, "../b/tool"));
  EXPECT_FALSE(find_in_path(b, ""));
}

TEST_F(ChildProcessTest, RunToEndCollectsOutputAndExitCode) {
  const auto p = script("say", "#!/bin/sh\nprintf 'out:%s|%s' \"$1\" \"$EXTRA\"\necho err >&2\nexit 3\n");
  const auto r = run_to_end({{p.string(), "a b;$(x)"}, {{"EXTRA", "v"}}}, 10s);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "out:a b;$(x)|v");
}

TEST_F(ChildProcessTest, RunToEndKillsAtTheLimitAndReaps) {
  const auto pid_file = home / "pid";
  const auto p = script("slow", "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 30\n");
  const auto r = run_to_end({{p.string()}, {}}, 300ms);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.exit_code, -1);
  long pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(gone(pid));
}

TEST_F(ChildProcessTest, NotStartedForRelativeOrMissingPrograms) {
  EXPECT_FALSE(run_to_end({{"sh", "-c", "true"}, {}}, 1s).started);
  EXPECT_FALSE(run_to_end({{(home / "missing").string()}, {}}, 1s).started);
  EXPECT_FALSE(run_to_end({{}, {}}, 1s).started);
  EXPECT_FALSE(ChildProcess::start({{"cat"}, {}}));
}

TEST_F(ChildProcessTest, TalksLineByLineAndEndsTheChild) {
  const auto p = script("echoer", "#!/bin/sh\nwhile read -r line; do printf '%s\\r\\n' \"got $line\"; done\n");
  auto child = ChildProcess::start({{p.string()}, {}});
  ASSERT_TRUE(child);
  const long pid = child->pid();
  EXPECT_TRUE(child->write("one\ntwo\n"));
  std::string line;
  ASSERT_EQ(child->read_line(line, 5s), ChildProcess::Read::line);
  EXPECT_EQ(line, "got one");
  ASSERT_EQ(child->read_line(line, 5s), ChildProcess::Read::line);
  EXPECT_EQ(line, "got two");
  EXPECT_EQ(child->read_line(line, 50ms), ChildProcess::Read::timeout);
  child->end();
  EXPECT_TRUE(gone(pid));
  EXPECT_FALSE(child->write("late\n"));
}

TEST_F(ChildProcessTest, WritingToAChildThatLeftFailsWithoutASignal) {
  const auto p = script("quits", "#!/bin/sh\necho bye\nexit 0\n");
  auto child = ChildProcess::start({{p.string()}, {}});
  ASSERT_TRUE(child);
  std::string line;
  ASSERT_EQ(child->read_line(line, 5s), ChildProcess::Read::line);
  EXPECT_EQ(child->read_line(line, 5s), ChildProcess::Read::closed);
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) failed = !child->write(std::string(65536, 'x'));
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace tamboa::platform
