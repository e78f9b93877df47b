#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"

#include <regex>

#include "tests/support/temp_home.hpp"

namespace tamboa {
namespace {

class WindowLog : public testing::TempHome {};

TEST_F(WindowLog, TrueOrOneWritesToStandardError) {
  for (const char* setting : {" TRUE ", "true", "1"}) {
    ::testing::internal::CaptureStderr();
    diag::WindowLog(setting).write("pointer at 3,4");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(err, std::regex(R"(tam-boa-pointer \S{24} pointer at 3,4\n)")))
        << setting << ": " << err;
  }
}

TEST_F(WindowLog, AnyOtherSettingIsAFileAppendedTo) {
  const auto path = home / "pointer.log";
  testing::write_bytes(path, "earlier\n");
  {
    diag::WindowLog log("  " + path.string() + " ");
    log.write("one");
    log.write("two");
  }
  const std::string content = testing::read_bytes(path);
  EXPECT_TRUE(std::regex_match(content, std::regex(R"(earlier\n\S{24} one\n\S{24} two\n)")))
      << content;
}

TEST_F(WindowLog, OffWritesNothing) {
  ::testing::internal::CaptureStderr();
  diag::WindowLog(" ").write("ignored");
  diag::WindowLog((home / "missing" / "x.log").string()).write("lost quietly");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(home / "missing"));
}

// The process's own log, on from its first use: a line joined from two
// parts is written whole while the budget lasts, and nothing once it is
// spent.
TEST_F(WindowLog, TheProcessBudgetEndsJoinedLines) {
  const auto path = home / "budget.log";
  ::setenv("TAM_BOA_POINTER_LOG", path.c_str(), 1);
  if (!diag::window_log_enabled()) GTEST_SKIP() << "the process log was set up before this test";
  diag::budgeted_window_line("page ", "first view=compact");
  while (diag::take_window_log_line()) {
  }
  diag::budgeted_window_line("page ", "late");
  diag::budgeted_window_line("page late too");
  const std::string content = testing::read_bytes(path);
  EXPECT_TRUE(std::regex_match(content, std::regex(R"(\S{24} page first view=compact\n)"))) << content;
}

}  // namespace
}  // namespace tamboa
