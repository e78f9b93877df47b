#include "desktop/native/app/second_start.hpp"

#include "bridge/diag/window_log.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tamboa::app {
namespace {

// The window log takes its setting once per process, at its first line,
// and the Dorvel window code of other tests here writes lines: the setting
// is made and taken before any test runs. Every test runs in a process of
// its own, so each one's folder goes when its process ends.
struct PointerLog {
  std::string folder;
  std::string path;
  PointerLog() {
    char dir[] = "/tmp/tamboa-pointer-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return;
    folder = dir;
    path = folder + "/pointer.log";
    ::setenv("TAM_BOA_POINTER_LOG", path.c_str(), 1);
    diag::window_log_line("tests start");
    ::unsetenv("TAM_BOA_POINTER_LOG");
  }
  ~PointerLog() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};
const PointerLog pointer_log;

class SecondStart : public testing::TempHome {};

TEST_F(SecondStart, CallbackWritesTheWindowLine) {
  const std::string log = pointer_log.path;
  ASSERT_FALSE(log.empty());
  shell::FakeMainLoop loop;
  AppState state;
  AppHandle app{loop, state};
  single_instance_callback(app, {"--selftest"}, "/somewhere");
  const auto text = testing::read_bytes(log);
  EXPECT_TRUE(text.ends_with(" second start: showing the running copy\n")) << text;
}

}  // namespace
}  // namespace tamboa::app
