// The failure hooks in real child processes: each way of failing leaves
// exactly one well-formed line, and the failure still ends the process the
// way it would have without the hook.
#include "desktop/native/version/program_version.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

// Runs each failure in a child process, so the crash ends the child and not the test. The ending
// signal and standard error come back in the result, while the crash line is read from the folder
// the child was given.
class PanicHook : public testing::TempHome {
 protected:
  testing::ChildResult fail(const std::string& how, const fs::path& folder) {
    testing::ChildSpec spec;
    spec.argv = {CRASH_CHILD_BIN, how};
    spec.env = {{"HOME", home.string()}, {"TAM_BOA_CONFIG_DIR", folder.string()}};
    // Sanitizers would print their own report for the deliberate fault.
    spec.env["ASAN_OPTIONS"] = "handle_segv=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0:handle_sigbus=0:detect_leaks=0";
    return testing::run_child(spec);
  }
  testing::ChildResult fail(const std::string& how) { return fail(how, config); }

  // One line, no line break, every field in its place.
  static void expect_line(const std::string& text, const std::string& loc, const std::string& msg) {
    // The whole text must match. unclean is fixed at 0 because the terminate, fatal and signal
    // paths all pass false to crash_report.
    const std::regex form("version=[0-9]+\\.[0-9]+\\.[0-9]+ os=linux loc=[A-Za-z0-9_]+:[0-9]+ unclean=0 msg=.+");
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.rfind("version=" + std::string(program_version) + " ", 0), 0u) << text;
    // loc may be only the start of the field: "crash_child:" leaves the line number open, while
    // "mod:0 " with its space closes it.
    EXPECT_NE(text.find(" loc=" + loc), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" msg=" + msg)) << text;
  }
};

TEST_F(PanicHook, FatalRecordsItsCallersLocation) {
  const auto result = fail("fatal");
  EXPECT_EQ(result.term_signal, SIGABRT);
  // Standard error keeps the message's own spacing; only the line in the file is folded to single
  // spaces.
  EXPECT_NE(result.err.find("fatal error: disk  is\n  gone"), std::string::npos) << result.err;
  const std::string line = read_bytes(config / "crash.txt");
  expect_line(line, "crash_child:", "disk is gone");
  // The exact number would shift with every edit of the helper, so only zero, the value of an
  // unknown location, is ruled out.
  EXPECT_EQ(line.find(" loc=crash_child:0 "), std::string::npos) << "the caller's line number is kept";
}

TEST_F(PanicHook, ExceptionPastMainKeepsTheEarlierTerminateHandler) {
  const auto result = fail("throw");
  EXPECT_EQ(result.term_signal, SIGABRT);
  // The standard handler still names the exception on standard error.
  EXPECT_NE(result.err.find("boom in"), std::string::npos) << result.err;
  expect_line(read_bytes(config / "crash.txt"), "mod:0 ", "boom in the night");
}

TEST_F(PanicHook, ExceptionWithoutTextIsPanic) {
  fail("throw-int");
  expect_line(read_bytes(config / "crash.txt"), "mod:0 ", "panic");
}

// The exception does not travel through join: terminate runs on the worker itself, and it is the
// worker's own reporting flag that stops the abort from writing SIGABRT over the message.
TEST_F(PanicHook, ExceptionOnAnotherThread) {
  fail("thread-throw");
  expect_line(read_bytes(config / "crash.txt"), "mod:0 ", "worker gave up");
}

TEST_F(PanicHook, FaultSignalsWriteTheirNameAndStillEndTheProcess) {
  struct Case {
    const char* how;
    int signal;
    const char* msg;
  };
  // A direct abort has no earlier report on its thread, so here the SIGABRT line is written,
  // unlike the abort that ends a throw or a fatal.
  for (const Case& c : {Case{"null", SIGSEGV, "SIGSEGV"}, Case{"abort", SIGABRT, "SIGABRT"},
                        Case{"fpe", SIGFPE, "SIGFPE"}}) {
    // Otherwise a line left by the previous case could hide that this one wrote nothing.
    std::filesystem::remove_all(config);
    const auto result = fail(c.how);
    EXPECT_EQ(result.term_signal, c.signal) << c.how;
    expect_line(read_bytes(config / "crash.txt"), "signal:0 ", c.msg);
  }
}

// Takes the signal path, so the folders must be made without the allocating file code.
TEST_F(PanicHook, MissingFolderIsCreated) {
  const fs::path folder = home / "not" / "there";
  fail("null", folder);
  expect_line(read_bytes(folder / "crash.txt"), "signal:0 ", "SIGSEGV");
}

TEST_F(PanicHook, NothingWithoutTheHook) {
  // The control case: the same throw ends by the same signal with no hook installed, so the hook
  // has not changed how the process dies.
  const auto result = fail("none-throw");
  EXPECT_EQ(result.term_signal, SIGABRT);
  EXPECT_FALSE(fs::exists(config / "crash.txt"));
}

TEST_F(PanicHook, LaterFailureReplacesTheEarlierReport) {
  fail("throw");
  fail("fatal");
  expect_line(read_bytes(config / "crash.txt"), "crash_child:", "disk is gone");
}

}  // namespace
}  // namespace tamboa::app
