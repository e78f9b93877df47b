/*
 * Points the program search path, the data folders and the npm prefix at folders under the test's
 * home, then lets a test run agent-connection commands by name. A command finds its row in the
 * command tables, gets a request and gives its answer back as a flag and JSON text. Events emitted
 * on the way collect in a list behind a mutex until the test takes them. The base fixture's SetUp
 * must run first, since the paths here hang off its home.
 */
#pragma once
// The agent-connection commands on a running task runtime: the road's
// shared state and in-process bridge, a connection record whose events are
// recorded, a program folder with a hook program in the test's home, and a
// machine on which detection finds only what the test puts there.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/native/app/tests/road_fixture.hpp"
#include "desktop/native/connect/agent_status_commands.hpp"
#include "desktop/native/connect/connect_commands.hpp"
#include "desktop/native/connect/connection.hpp"
#include "platform/json_text.hpp"

namespace tamboa::app::app_test {

class ConnectTest : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    // The old value is kept for TearDown, because setenv overwrites it below. The fallback covers
    // an unset PATH, where building a string from a null pointer would be undefined.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    bin = home / "bin";
    std::filesystem::create_directories(bin);
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home / "sysdata").c_str(), 1);
    ::setenv("NPM_CONFIG_PREFIX", (home / "npm").c_str(), 1);
    program_dir = home / "opt" / "tamboa";
    std::filesystem::create_directories(program_dir);
    std::filesystem::copy_file(TAMBOA_HOOK_PROGRAM, program_dir / "tam-boa-hook");
    connection.seams.emit_all = [this](std::string_view event, const std::string& payload) {
      std::lock_guard held(mutex);
      events.push_back(std::string(event) + " " + payload);
    };
    // No file of this name is created here. The path matters for its folder, which is where the
    // hook program was copied.
    connection.options.detect.hook_program.executable = program_dir / "tam-boa-desktop";
    connection.options.detect.hook_program.claude_version = [] { return std::optional<std::string>("2.1.200"); };
    connection.options.detect.child_limit = std::chrono::milliseconds(500);
    connection.options.codex_trust.deadline = std::chrono::milliseconds(500);
    connection.options.codex_trust.slice = std::chrono::milliseconds(20);
  }
  void TearDown() override {
    for (pid_t pid : children) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::setenv("PATH", saved_path.c_str(), 1);
    // TAM_BOA_PROFILE_DIR is not set in SetUp. Clearing it here keeps a value set by a test from
    // reaching the next one.
    for (const char* name : {"XDG_DATA_DIRS", "NPM_CONFIG_PREFIX", "TAM_BOA_PROFILE_DIR"}) ::unsetenv(name);
    RoadTest::TearDown();
  }

  // Equality and printing let a test compare a whole answer in one EXPECT_EQ and read both sides
  // on a failure.
  struct Got {
    bool ok = false;
    std::string json;
    bool operator==(const Got&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Got& got) {
      return out << (got.ok ? "ok " : "error ") << got.json;
    }
  };

  // One command as the router hands it over, called from `window`.
  Got call(std::string_view name, nlohmann::json args = nlohmann::json::object(), std::string window = "connect") {
    for (const auto rows : {connect::connect_commands(), connect::agent_status_commands()}) {
      for (const auto& row : rows) {
        if (row.name != name) continue;
        // The moves sit inside the loop but run at most once, because the matching row returns
        // right after.
        ipc::Request request{std::string(name), std::move(args), std::move(window)};
        const ipc::Answer answer =
            row.main ? row.main(connection, request) : run(row.task(connection, std::move(request)));
        return {answer.ok, ipc::answer_json(answer)};
      }
    }
    // An unknown name fails the test without stopping it. The caller gets ok false and empty JSON.
    ADD_FAILURE() << "no command " << name;
    return {};
  }

  std::vector<std::string> take_events() {
    std::lock_guard held(mutex);
    // The exchange leaves an empty list behind, so a second call returns just the events that came
    // after the first.
    return std::exchange(events, {});
  }

  void set_port(std::uint16_t port) {
    // State and port go in as parameters, since a coroutine keeps its parameters in its own frame
    // but reaches captures through the lambda object.
    run([](AppState& s, std::uint16_t p) -> runtime::Task<void> {
      auto held = co_await s.credentials.lock();
      held->port = p;
    }(state, port));
  }

  // Starts a copy of /bin/sleep under the name; ended by TearDown.
  pid_t run_named(const std::string& name) {
    const auto copy = home / "procs" / name;
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file("/bin/sleep", copy, std::filesystem::copy_options::overwrite_existing);
    pid_t pid = 0;
    std::string path = copy.string();
    std::string seconds = "600";
    // posix_spawn takes writable char pointers, which is why both arguments are strings with
    // data() handed over. The null ends the list.
    char* argv[] = {path.data(), seconds.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    children.push_back(pid);
    return pid;
  }

  std::vector<live::LiveSession> bridge_sessions() {
    return run([](std::shared_ptr<server::BridgeState> b) -> runtime::Task<std::vector<live::LiveSession>> {
      auto held = co_await b->sessions_lock.lock();
      co_return b->sessions.rows();
    }(bridge));
  }

  std::string saved_path;
  std::filesystem::path bin;
  std::filesystem::path program_dir;
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<pid_t> children;
  // Declared last and so destroyed first, while the mutex and the event list that emit_all uses
  // still exist.
  connect::Connection connection{state.running_bridge, state.credentials, state.bridge_notice, rt.blocking_executor(),
                                 {}, {}};
};

}  // namespace tamboa::app::app_test
