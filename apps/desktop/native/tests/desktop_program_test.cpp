// The built tam-boa-desktop started as a person starts it, under a display
// of its own: one running copy per user, the second start handed over, and
// the bookkeeping of runs that end cleanly or are killed.
#include "desktop/native/version/program_version.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/spawned_process.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_display.hpp"

#include <gtest/gtest.h>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::read_bytes;
using testing::SpawnedProcess;

class DesktopProgram : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
  }

  std::map<std::string, std::string> env() const {
    return {
        {"HOME", home.string()},
        {"TAM_BOA_CONFIG_DIR", config.string()},
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"TAM_BOA_POINTER_LOG", (home / "pointer.log").string()},
        {"DISPLAY", display.display()},
        {"PATH", "/usr/bin:/bin"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
  }
  bool start(SpawnedProcess& copy) {
    return copy.start({TAMBOA_DESKTOP_BIN}, env(), (home / "desktop.out").string());
  }
  // A start with only loopback: a start that finds a crash report posts it,
  // and a test must never reach the account service.
  bool start_offline(SpawnedProcess& copy) {
    return copy.start({"/usr/bin/unshare", "--net", "/bin/sh", "-c", "/usr/sbin/ip link set lo up && exec \"$0\"",
                       TAMBOA_DESKTOP_BIN},
                      env(), (home / "desktop.out").string());
  }
  // run-open is written once the copy owns the instance.
  bool running_as_owner() const { return fs::exists(config / "run-open"); }
  std::string output() const { return read_bytes(home / "desktop.out"); }

  testing::TestDisplay display;
};

TEST_F(DesktopProgram, SecondStartHandsOverToTheRunningCopy) {
  ASSERT_TRUE(display.ok());
  SpawnedProcess first;
  ASSERT_TRUE(start(first));
  ASSERT_TRUE(eventually([&] { return running_as_owner(); })) << output();

  SpawnedProcess second;
  ASSERT_TRUE(start(second));
  const auto second_end = second.wait(20s);
  ASSERT_TRUE(second_end.has_value()) << output();
  EXPECT_EQ(second_end->exit_code, 0) << output();
  EXPECT_TRUE(eventually([&] {
    return read_bytes(home / "pointer.log").find("second start: showing the running copy") != std::string::npos;
  })) << output();
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(running_as_owner()) << "the second start left the running copy's marker alone";

  const auto first_end = first.stop(SIGTERM, 10s);
  ASSERT_TRUE(first_end.has_value());
  EXPECT_EQ(first_end->exit_code, 0) << output();
  EXPECT_FALSE(fs::exists(config / "run-open"));
  EXPECT_FALSE(fs::exists(config / "crash.txt"));
  const auto log = read_bytes(config / "logs" / "dorvel.log");
  EXPECT_NE(log.find("exit reason=single-instance"), std::string::npos) << log;
  EXPECT_EQ(log.find("exit reason=single-instance"), log.rfind("exit reason=single-instance")) << log;
}

TEST_F(DesktopProgram, KilledCopyIsReportedByTheNextStart) {
  ASSERT_TRUE(display.ok());
  {
    SpawnedProcess killed;
    ASSERT_TRUE(start(killed));
    ASSERT_TRUE(eventually([&] { return running_as_owner(); })) << output();
    const auto end = killed.stop(SIGKILL, 5s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->term_signal, SIGKILL);
  }
  EXPECT_FALSE(fs::exists(config / "crash.txt"));
  SpawnedProcess next;
  ASSERT_TRUE(start_offline(next));
  ASSERT_TRUE(eventually([&] { return fs::exists(config / "crash.txt"); })) << output();
  EXPECT_EQ(read_bytes(config / "crash.txt"),
            "version=" + std::string(app::program_version) + " os=linux loc=run:0 unclean=1 msg=previous-run-ended");
  EXPECT_TRUE(eventually([&] { return running_as_owner(); }));
  const auto end = next.stop(SIGTERM, 10s);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
}

// Hook mode needs no display: the desktop program runs the hook's run
// sequence and ends with its reply.
TEST_F(DesktopProgram, HookModeRunsTheHookSequence) {
  testing::ChildSpec spec;
  spec.argv = {TAMBOA_DESKTOP_BIN};
  spec.env = {{"HOME", home.string()}, {"TAM_BOA_CONFIG_DIR", config.string()}, {"TAM_BOA_HOOK", " codex "}};
  spec.stdin_bytes = "not json";
  const auto result = testing::run_child(spec);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(fs::exists(config / "run-open")) << "no application run";

  spec.env["TAM_BOA_HOOK"] = "nobody";
  EXPECT_EQ(testing::run_child(spec).exit_code, 0);
}

// The file hook entries run answers a hook without the window libraries:
// a copy of it alone in a folder still answers, and says so plainly when
// asked for anything that needs the window program it becomes.
TEST_F(DesktopProgram, TheLauncherAnswersHooksAloneAndNeedsTheWindowProgramForTheRest) {
  const auto libraries = [](const std::string& program) {
    testing::ChildSpec spec;
    spec.argv = {"/usr/bin/ldd", program};
    return testing::run_child(spec).out;
  };
  EXPECT_EQ(libraries(TAMBOA_DESKTOP_BIN).find("libgtk-3"), std::string::npos);
  EXPECT_EQ(libraries(TAMBOA_DESKTOP_BIN).find("libwebkit2gtk"), std::string::npos);
  EXPECT_NE(libraries(TAMBOA_DESKTOP_UI_BIN).find("libgtk-3"), std::string::npos);

  fs::create_directories(home / "alone");
  const fs::path alone = home / "alone" / "tam-boa-desktop";
  fs::copy_file(TAMBOA_DESKTOP_BIN, alone);
  testing::ChildSpec hook;
  hook.argv = {alone.string(), "-e", "codex"};
  hook.env = {{"HOME", home.string()}, {"TAM_BOA_CONFIG_DIR", config.string()}};
  hook.stdin_bytes = R"({"hook_event_name":"Stop","session_id":"s1"})";
  const auto answered = testing::run_child(hook);
  EXPECT_EQ(answered.exit_code, 0) << answered.err;

  testing::ChildSpec rest;
  rest.argv = {alone.string(), "--finish-update", "12"};
  rest.env = hook.env;
  const auto refused = testing::run_child(rest);
  EXPECT_EQ(refused.exit_code, 127);
  EXPECT_EQ(refused.err, "tam-boa-desktop: cannot start " + (home / "alone" / "tam-boa-desktop-ui").string() +
                             ": No such file or directory\n");
}

TEST_F(DesktopProgram, UpdaterModeWithoutAnIdEndsWithTwo) {
  testing::ChildSpec spec;
  spec.argv = {TAMBOA_DESKTOP_BIN, "--finish-update", "12a"};
  spec.env = {{"HOME", home.string()}, {"TAM_BOA_CONFIG_DIR", config.string()}};
  const auto result = testing::run_child(spec);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(result.err.empty()) << result.err;
  EXPECT_FALSE(fs::exists(config));
}

}  // namespace
}  // namespace tamboa
