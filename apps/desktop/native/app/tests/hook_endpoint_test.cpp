// After a port change only an HTTP hook entry in Claude Code's settings
// names the old port; command hooks read bridge.json at every run.
#include "desktop/native/app/hook_endpoint.hpp"

#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

class HookEndpoint : public testing::TempHome {
 protected:
  fs::path settings() const { return home / ".claude" / "settings.json"; }
  void put(const std::string& bytes) {
    fs::create_directories(settings().parent_path());
    write_bytes(settings(), bytes);
  }
};

TEST_F(HookEndpoint, NothingToFollowWithoutAnHttpEntry) {
  EXPECT_TRUE(check_hook_endpoint()) << "no settings file";
  const std::string command_only =
      R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"command","command":"/opt/tam-boa-hook -e claude"}]}]}})";
  put(command_only);
  EXPECT_TRUE(check_hook_endpoint());
  EXPECT_EQ(read_bytes(settings()), command_only) << "left alone";
  ::unsetenv("HOME");
  EXPECT_TRUE(check_hook_endpoint()) << "no home folder";
}

TEST_F(HookEndpoint, HttpEntryIsReappliedAsTheHookCommand) {
  put(R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"http","url":"http://127.0.0.1:41000/hook/claude"}]}]}})");
  EXPECT_TRUE(check_hook_endpoint());
  const auto text = read_bytes(settings());
  EXPECT_EQ(text.find("/hook/claude"), std::string::npos) << text;
  EXPECT_NE(text.find(" -e claude"), std::string::npos) << text;
}

TEST_F(HookEndpoint, HttpEntryThatCannotBeRepaired) {
  // Not JSON: the installer refuses to rewrite it.
  put(R"({"hooks": {"url": "http://127.0.0.1:41000/hook/claude", )");
  EXPECT_FALSE(check_hook_endpoint());
}

}  // namespace
}  // namespace tamboa::app
