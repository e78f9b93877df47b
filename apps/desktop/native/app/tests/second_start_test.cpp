#include "desktop/native/app/second_start.hpp"

#include "platform/shell/fake/fake_main_loop.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::app {
namespace {

class SecondStart : public testing::TempHome {};

TEST_F(SecondStart, CallbackWritesTheWindowLine) {
  const auto log = home / "pointer.log";
  ::setenv("TAM_BOA_POINTER_LOG", log.c_str(), 1);
  shell::FakeMainLoop loop;
  AppState state;
  AppHandle app{loop, state};
  single_instance_callback(app, {"--selftest"}, "/somewhere");
  const auto text = testing::read_bytes(log);
  EXPECT_TRUE(text.ends_with(" second start: showing the running copy\n")) << text;
}

}  // namespace
}  // namespace tamboa::app
