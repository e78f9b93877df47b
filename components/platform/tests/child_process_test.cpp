/*
 * Runs real child processes, mostly small shell scripts written into a temporary home, and checks
 * what they were given and what became of them. The tests go from finding a program, through
 * one-shot runs and the general spawn_child, to a ChildProcess that is talked to line by line. Two
 * tests change this process's own environment to see which WebKit settings reach a child, and
 * unset those variables at the end.
 */
#include "platform/child_process.hpp"
#include "platform/web_process_environment.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  // Writes a file below the test's home and returns its absolute path, which the start functions
  // require.
  fs::path script(const std::string& name, const std::string& body, unsigned mode = 0755) {
    const fs::path p = home / name;
    // The temporary stream closes at the end of this statement, so the text is on file and no
    // longer open for writing when the script is started.
    std::ofstream(p) << body;
    ::chmod(p.c_str(), mode);
    return p;
  }
  // Signal 0 sends nothing and only asks whether the pid exists. A zombie still exists, so true
  // means the child was reaped as well as ended.
  static bool gone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }
};

TEST_F(ChildProcessTest, PathLookupTakesOnlyAbsoluteFoldersAndExecutableFiles) {
  fs::create_directories(home / "a");
  fs::create_directories(home / "b");
  fs::create_directories(home / "c" / "tool");  // a folder of that name does not count
  script("a/tool", "#!/bin/sh\n", 0644);      // not executable
  const auto found = script("b/tool", "#!/bin/sh\n");
  const std::string a = (home / "a").string(), b = (home / "b").string(), c = (home / "c").string();
  // The search passes over the folder in c and the non-executable file in a before it takes the
  // one in b.
  EXPECT_EQ(find_in_path(c + ":" + a + ":" + b, "tool"), found.string());
  EXPECT_EQ(find_in_path(b + "/", "tool"), found.string());
  EXPECT_FALSE(find_in_path(c + ":" + a, "tool"));
  // Empty and relative entries stand for the working folder: never searched.
  const fs::path before = fs::current_path();
  // The working folder now holds a matching tool, so a search of "." or an empty entry would find
  // it and fail the checks below.
  ASSERT_EQ(::chdir(b.c_str()), 0);
  EXPECT_FALSE(find_in_path(":.:b::", "tool"));
  EXPECT_FALSE(find_in_path("", "tool"));
  fs::current_path(before);
  // The path leads to a real executable, yet a name with a slash in it is refused.
  EXPECT_FALSE(find_in_path(b, "../b/tool"));
  EXPECT_FALSE(find_in_path(b, ""));
}

TEST_F(ChildProcessTest, RunToEndCollectsOutputAndExitCode) {
  const auto p = script("say", "#!/bin/sh\nprintf 'out:%s|%s' \"$1\" \"$EXTRA\"\necho err >&2\nexit 3\n");
  // The argument holds a space, a semicolon and a command substitution; it must arrive as one
  // unchanged word, which shows that no shell reads the command line.
  const auto r = run_to_end({{p.string(), "a b;$(x)"}, {{"EXTRA", "v"}}}, 10s);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3);
  // What the script wrote to standard error is not part of out.
  EXPECT_EQ(r.out, "out:a b;$(x)|v");
}

// The one start every child goes through: each stream where it was asked
// for, the environment whole or added to, a further descriptor at its
// number, and the process group.
TEST_F(ChildProcessTest, SpawnPutsEachStreamEnvironmentAndDescriptorWhereAsked) {
  // Field 5 of /proc/<pid>/stat is the process group. Splitting at blanks works because the
  // script's name, which is field 2, has none.
  const auto p = script("report", "#!/bin/sh\n"
                                  "echo \"out $A-$B\"; echo err >&2; echo three >&3\n"
                                  "cut -d' ' -f5 /proc/$$/stat >&3\n"
                                  "cat\n");
  int extra[2];
  ASSERT_EQ(::pipe(extra), 0);
  std::ofstream(home / "in.txt") << "from input\n";
  // Close-on-exec keeps this descriptor from leaking into the child, which should get the file as
  // its standard input alone.
  const int in = ::open((home / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ::setenv("B", "inherited", 1);
  struct Case {
    bool inherit;
    bool own_group;
    std::string out;
  };
  for (const Case& c : {Case{true, true, "out a-inherited\nfrom input\n"}, Case{false, false, "out a-\nfrom input\n"}}) {
    SCOPED_TRACE(c.inherit);
    const fs::path log = home / "log.txt";
    // The log is opened for appending, so the last round's text has to go first. The input is
    // rewound too, as the child shares its file offset and cat left it at the end.
    fs::remove(log);
    ::lseek(in, 0, SEEK_SET);
    SpawnRequest request;
    request.argv = {p.string()};
    // The round without inheritance passes just these two variables, and the script needs PATH to
    // find cut and cat.
    request.env = {{"A", "a"}, {"PATH", "/usr/bin:/bin"}};
    request.inherit_environment = c.inherit;
    request.own_group = c.own_group;
    request.in = ChildStream::descriptor(in);
    request.out = ChildStream::append_to(log.string());
    request.err = ChildStream::append_to(log.string());
    // The pipe's write end here becomes descriptor 3 in the child.
    request.extra_fds = {{extra[1], 3}};
    const long pid = spawn_child(request);
    ASSERT_GT(pid, 0);
    int status = 0;
    // spawn_child leaves reaping to its caller.
    ASSERT_EQ(::waitpid(static_cast<pid_t>(pid), &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream read(log);
    const std::string text((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "out a-" + std::string(c.inherit ? "inherited" : "") + "\nerr\nfrom input\n");
    // The log is created with mode 0600.
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    char buf[64] = {};
    // One read is enough, since the child has ended and its few bytes are in the pipe. Reading to
    // the end of the file would hang, because this process still holds the write end.
    const ssize_t n = ::read(extra[0], buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    const std::string three(buf, static_cast<std::size_t>(n));
    // A child with its own group leads it, so the group number equals its pid; otherwise it stays
    // in the test's group.
    const std::string group = c.own_group ? std::to_string(pid) : std::to_string(::getpgrp());
    EXPECT_EQ(three, "three\n" + group + "\n");
  }
  ::unsetenv("B");
  ::close(in);
  ::close(extra[0]);
  ::close(extra[1]);

  SpawnRequest closed;
  // With descriptor 1 closed, echo fails and the shell goes on to exit 7.
  closed.argv = {"/bin/sh", "-c", "echo x || exit 7"};
  closed.out = ChildStream::closed();
  const long pid = spawn_child(closed);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(static_cast<pid_t>(pid), &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 7) << "standard output was not open";

  EXPECT_EQ(spawn_child({}), -1);
  SpawnRequest nul;
  // An argument with a NUL inside would reach the program cut down to "a", so the start is
  // refused.
  nul.argv = {"/bin/true", std::string("a\0b", 3)};
  EXPECT_EQ(spawn_child(nul), -1);
}

// What the program sets for WebKit's processes stays out of the children it
// starts itself; a value of the user's own is neither replaced nor held back.
TEST_F(ChildProcessTest, WebProcessSettingsStayOutOfChildrenUnlessTheUsersOwn) {
  // The form ${X-none} prints none for an unset variable but not for an empty one, so the output
  // tells held back from emptied.
  const auto p = script("env", "#!/bin/sh\nprintf '%s|%s' \"${Malloc-none}\" \"${GLIBC_TUNABLES-none}\"\n");
  struct Case {
    const char* own_malloc;  // nullptr: not set before
    std::string child;
    std::vector<std::string> added;
  };
  // A preset "0" differs from the program's value and counts as the user's, so it reaches the
  // child. A preset "1" equals what the program sets, so it is listed and held back like the
  // program's own.
  for (const Case& c : {Case{nullptr, "none|none", {"Malloc", "GLIBC_TUNABLES"}},
                        Case{"0", "0|none", {"GLIBC_TUNABLES"}},
                        Case{"1", "none|none", {"Malloc", "GLIBC_TUNABLES"}}}) {
    SCOPED_TRACE(c.own_malloc != nullptr ? c.own_malloc : "unset");
    ::unsetenv("GLIBC_TUNABLES");
    if (c.own_malloc != nullptr) ::setenv("Malloc", c.own_malloc, 1);
    else ::unsetenv("Malloc");
    set_web_process_environment();
    EXPECT_STREQ(std::getenv("Malloc"), c.own_malloc != nullptr ? c.own_malloc : "1");
    ASSERT_NE(std::getenv("GLIBC_TUNABLES"), nullptr);
    // The list is made anew by each call: the second round lacks Malloc although the first had
    // added it.
    EXPECT_EQ(web_process_names(), c.added);
    const auto r = run_to_end({{p.string()}, {{"PATH", "/usr/bin:/bin"}}}, 10s);
    EXPECT_EQ(r.out, c.child);
  }
  ::unsetenv("Malloc");
  ::unsetenv("GLIBC_TUNABLES");
}

// How the program's pages draw is theirs alone: a browser it opens keeps its
// GPU, unless the user chose otherwise for everything they start.
TEST_F(ChildProcessTest, DrawingSettingsStayOutOfChildrenUnlessTheUsersOwn) {
  const auto p = script("env", "#!/bin/sh\nprintf '%s' \"${WEBKIT_DISABLE_COMPOSITING_MODE-none}\"\n");
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // compile.
  for (const char* own : {static_cast<const char*>(nullptr), "1", "0"}) {
    SCOPED_TRACE(own != nullptr ? own : "unset");
    if (own != nullptr) ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", own, 1);
    else ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    add_web_process_setting("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), own != nullptr ? own : "1");
    const auto names = web_process_names();
    // Counted by name, since the list may also hold settings added elsewhere. Here even a preset
    // "1" stays the user's own, unlike Malloc above.
    EXPECT_EQ(std::count(names.begin(), names.end(), "WEBKIT_DISABLE_COMPOSITING_MODE"), own != nullptr ? 0 : 1);
    EXPECT_EQ(run_to_end({{p.string()}, {{"PATH", "/usr/bin:/bin"}}}, 10s).out, own != nullptr ? own : "none");
  }
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
}

TEST_F(ChildProcessTest, RunToEndKillsAtTheLimitAndReaps) {
  const auto pid_file = home / "pid";
  // exec turns the shell into sleep under the same pid, so the pid on file is that of the process
  // that has to be killed.
  const auto p = script("slow", "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 30\n");
  const auto r = run_to_end({{p.string()}, {}}, 300ms);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  // A run cut off at its limit has no exit code of its own and reports -1.
  EXPECT_EQ(r.exit_code, -1);
  long pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(gone(pid));
}

TEST_F(ChildProcessTest, NotStartedForRelativeOrMissingPrograms) {
  // A bare name is not looked up in PATH.
  EXPECT_FALSE(run_to_end({{"sh", "-c", "true"}, {}}, 1s).started);
  EXPECT_FALSE(run_to_end({{(home / "missing").string()}, {}}, 1s).started);
  EXPECT_FALSE(run_to_end({{}, {}}, 1s).started);
  EXPECT_FALSE(ChildProcess::start({{"cat"}, {}}));
}

TEST_F(ChildProcessTest, TalksLineByLineAndEndsTheChild) {
  // The replies end in \r\n, and read_line takes off both characters.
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
  // The child is alive and waiting for input, so this is a timeout and not closed.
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
  // A write may still succeed while the leaving child's end of the pipe is open, hence the
  // repeats. Once it is closed, write must return false; an unhandled SIGPIPE would end the test
  // program.
  for (int i = 0; i < 50 && !failed; ++i) failed = !child->write(std::string(65536, 'x'));
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace tamboa::platform
