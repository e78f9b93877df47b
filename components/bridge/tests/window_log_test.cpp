/*
 * Checks where a setting sends the log lines: 1, or true in either case, to standard error, blank
 * text nowhere, other text to the file it names. Surrounding spaces are dropped, and each line
 * gets a 24-character stamp without spaces.
 */
#include "bridge/diag/window_log.hpp"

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
    // The inner block ends the log before the file is read.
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
  // The parent folder is absent, so the file cannot be opened; the line is dropped without an
  // error or a new folder.
  diag::WindowLog((home / "missing" / "x.log").string()).write("lost quietly");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(home / "missing"));
}

}  // namespace
}  // namespace tamboa
