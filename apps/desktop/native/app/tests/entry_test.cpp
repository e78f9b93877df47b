/*
 * Checks how run_entry turns a command line and a hook variable into one course of action, and how
 * find_mode_arg and parse_count_arg read their input. enter() hands run_entry a set of actions
 * that note their own call and return fixed codes, so a table can compare both the order of steps
 * and the exit code. The last two tests put the real app::wait_for_earlier_copy behind
 * wait_for_process and aim it at a forked child, which the test has to collect itself once the run
 * is over.
 */
#include "desktop/native/app/earlier_copy.hpp"
#include "desktop/native/entry/entry.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace tamboa::main {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// The "wait for itself" row passes this same number as text, 777, and expects no wait; change both
// together.
constexpr std::uint32_t own_pid = 777;

// Every step the entry took, in order, and its exit code.
struct Recorded {
  // Pids are noted after parsing, so "+42" on the command line appears here as "finish-update 42"
  // and "0012" as "finish-rollback 12".
  std::vector<std::string> calls;
  int exit_code = -1;
};

// The actions return different codes (hook 5, rollback 1, update and app 0), so a row can tell
// that run_entry passed the action's own code on. statusline and remove_all_hooks return nothing;
// the 0 expected for them comes from run_entry. The lambdas hold references to the local r, so the
// actions must not be used after this function returns.
Recorded enter(const Args& args, const char* hook_env) {
  Recorded r;
  EntryActions a;
  a.statusline = [&] { r.calls.push_back("statusline"); };
  a.hook_run = [&] {
    r.calls.push_back("hook");
    return 5;
  };
  a.remove_all_hooks = [&] { r.calls.push_back("remove-hooks"); };
  a.finish_update = [&](std::uint32_t pid) {
    r.calls.push_back("finish-update " + std::to_string(pid));
    return 0;
  };
  a.finish_rollback = [&](std::uint32_t pid) {
    r.calls.push_back("finish-rollback " + std::to_string(pid));
    return 1;
  };
  a.wait_for_process = [&](std::uint32_t pid) { r.calls.push_back("wait " + std::to_string(pid)); };
  a.set_env = [&](const char* name, const char* value) {
    r.calls.push_back(std::string("env ") + name + "=" + value);
    return true;
  };
  a.app_run = [&] {
    r.calls.push_back("app");
    return 0;
  };
  a.own_pid = own_pid;
  r.exit_code = run_entry(args, hook_env, a);
  return r;
}

// The order is part of the expectation, since the call lists are compared element by element, and
// all three have to be set before the app runs.
const std::vector<std::string> selftest_env = {"env TAM_BOA_OPEN=settings", "env TAM_BOA_SETTINGS_SECTION=agents",
                                               "env TAM_BOA_SELFTEST=1"};

// Takes its first list by value, so the shared selftest_env stays unchanged when rows build on it.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Entry, DecisionsOverArgumentsAndTheHookVariable) {
  struct Case {
    const char* name;
    Args args;
    const char* hook_env;
    std::vector<std::string> calls;
    int exit_code;
  };
  // Exit code 2 with no calls means a --finish-update or --finish-rollback value was missing or
  // refused, and the app is not started in its place. A bad --wait-for value is milder: the app
  // starts without a wait. Numbers must fit 32 bits: 4294967295 reaches finish_update, 4294967296
  // gives 2. Rows with several switches fix which one wins, so a status line switch beats both -e
  // and the hook variable.
  const std::vector<Case> cases = {
      {"no arguments", {}, nullptr, {"app"}, 0},
      {"blank hook variable", {}, " \t\n", {"app"}, 0},
      {"empty hook variable", {}, "", {"app"}, 0},
      {"hook variable not UTF-8", {}, "\xFF\xFE", {"app"}, 0},
      {"hook variable", {}, "codex", {"hook"}, 5},
      {"unknown agent in the variable is still a hook run", {}, "nobody", {"hook"}, 5},
      {"-e first", {"-e", "claude"}, nullptr, {"hook"}, 5},
      {"-e alone", {"-e"}, nullptr, {"hook"}, 5},
      {"-e second is no hook run", {"x", "-e", "claude"}, nullptr, {"app"}, 0},
      {"capital -E", {"-E", "codex"}, nullptr, {"app"}, 0},
      {"hook before removal", {"-e", "grok", "--remove-agent-hooks"}, nullptr, {"hook"}, 5},
      {"status line before hook", {"--claude-statusline", "-e", "claude"}, nullptr, {"statusline"}, 0},
      {"status line with the variable", {}, "codex", {"hook"}, 5},
      {"status line anywhere", {"a", "--claude-statusline"}, "codex", {"statusline"}, 0},
      {"removal", {"--remove-agent-hooks"}, nullptr, {"remove-hooks"}, 0},
      {"removal after other words", {"x", "y", "--remove-agent-hooks"}, nullptr, {"remove-hooks"}, 0},
      {"finish-update last", {"--finish-update"}, nullptr, {}, 2},
      {"finish-update +42", {"--finish-update", "+42"}, nullptr, {"finish-update 42"}, 0},
      {"finish-update -42", {"--finish-update", "-42"}, nullptr, {}, 2},
      {"finish-update too large", {"--finish-update", "4294967296"}, nullptr, {}, 2},
      {"finish-update largest", {"--finish-update", "4294967295"}, nullptr, {"finish-update 4294967295"}, 0},
      {"finish-update 12a", {"--finish-update", "12a"}, nullptr, {}, 2},
      {"finish-update lone +", {"--finish-update", "+"}, nullptr, {}, 2},
      {"finish-update empty", {"--finish-update", ""}, nullptr, {}, 2},
      {"finish-update ++1", {"--finish-update", "++1"}, nullptr, {}, 2},
      {"finish-update 0 goes to the updater", {"--finish-update", "0"}, nullptr, {"finish-update 0"}, 0},
      {"update before rollback",
       {"--finish-update", "1", "--finish-rollback", "2"}, nullptr, {"finish-update 1"}, 0},
      {"rollback after a bad update value is not tried",
       {"--finish-rollback", "2", "--finish-update", "x"}, nullptr, {}, 2},
      {"first pair decides", {"--finish-update", "x", "--finish-update", "7"}, nullptr, {}, 2},
      {"rollback", {"--finish-rollback", "0012"}, nullptr, {"finish-rollback 12"}, 1},
      {"rollback last", {"--finish-rollback"}, nullptr, {}, 2},
      {"switch with equals is no switch", {"--finish-update=5"}, nullptr, {"app"}, 0},
      {"capitalised selftest is no switch", {"--Selftest"}, nullptr, {"app"}, 0},
      {"wait alone", {"--wait-for"}, nullptr, {"app"}, 0},
      {"wait", {"--wait-for", "1234"}, nullptr, {"wait 1234", "app"}, 0},
      {"wait for 0", {"--wait-for", "0"}, nullptr, {"app"}, 0},
      {"wait for itself", {"--wait-for", "777"}, nullptr, {"app"}, 0},
      {"wait with equals", {"--wait-for=12", "x"}, nullptr, {"app"}, 0},
      {"bad wait value stops the search",
       {"--wait-for", "abc", "--wait-for", "55"}, nullptr, {"app"}, 0},
      {"wait value after the first pair", {"x", "--wait-for", "+9"}, nullptr, {"wait 9", "app"}, 0},
      {"selftest", {"--selftest"}, nullptr, join(selftest_env, {"app"}), 0},
      {"wait then selftest", {"--selftest", "--wait-for", "31"}, nullptr,
       join(join({"wait 31"}, selftest_env), {"app"}), 0},
      {"selftest with a hook run", {"-e", "codex", "--selftest"}, nullptr, {"hook"}, 5},
  };
  for (const auto& c : cases) {
    const auto r = enter(c.args, c.hook_env);
    EXPECT_EQ(r.calls, c.calls) << c.name;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
  }
}

TEST(Entry, FindModeArg) {
  EXPECT_EQ(find_mode_arg({"a", "--x", "1", "--x", "2"}, "--x"), (ArgPair{"--x", "1"}));
  EXPECT_EQ(find_mode_arg({"a", "--x"}, "--x"), std::nullopt);
  EXPECT_EQ(find_mode_arg({}, "--x"), std::nullopt);
  // The value is whatever word follows the switch, even the switch itself.
  EXPECT_EQ(find_mode_arg({"--x", "--x"}, "--x"), (ArgPair{"--x", "--x"}));
}

TEST(Entry, ParseCountArg) {
  EXPECT_EQ(parse_count_arg({"--x", "0"}), 0u);
  EXPECT_EQ(parse_count_arg({"--x", "+0"}), 0u);
  // Leading zeros do not count against the range: these are 20 digits, but the value is the
  // largest that 32 bits hold.
  EXPECT_EQ(parse_count_arg({"--x", "00000000004294967295"}), 4294967295u);
  // Too large even for 64 bits, so an overflow while adding up digits must end in nullopt and not
  // in a wrapped number.
  EXPECT_EQ(parse_count_arg({"--x", "99999999999999999999999"}), std::nullopt);
  EXPECT_EQ(parse_count_arg({"--x", " 1"}), std::nullopt);
  EXPECT_EQ(parse_count_arg({"--x", "1 "}), std::nullopt);
  EXPECT_EQ(parse_count_arg({"--x", "-"}), std::nullopt);
  EXPECT_EQ(parse_count_arg({"--x", "\xD9\xA3"}), std::nullopt) << "non-ASCII digits";
}

// The wait itself, on real processes: the start goes on when the earlier
// copy ends, or at the limit when it keeps running.
pid_t child_living(std::chrono::milliseconds life) {
  // The child leaves through _exit, which skips the exit handlers and stream buffers it inherited
  // from the test program. A failed fork gives -1, which the callers' ASSERT_GT catches.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::usleep(static_cast<useconds_t>(life.count()) * 1000);
    ::_exit(0);
  }
  return pid;
}

TEST(Entry, WaitsForAnEarlierCopyToEnd) {
  const pid_t pid = child_living(1000ms);
  ASSERT_GT(pid, 0);
  EntryActions a;
  std::chrono::steady_clock::time_point started_at;
  platform::ProcessWait result{};
  a.wait_for_process = [&](std::uint32_t p) { result = app::wait_for_earlier_copy(p); };
  a.app_run = [&] {
    started_at = std::chrono::steady_clock::now();
    return 0;
  };
  // The real pid, which differs from the child's, so the wait is not skipped as a wait for itself.
  a.own_pid = static_cast<std::uint32_t>(::getpid());
  const auto begin = std::chrono::steady_clock::now();
  run_entry({"--wait-for", std::to_string(pid)}, nullptr, a);
  EXPECT_EQ(result, platform::ProcessWait::ended);
  // The clock starts after the fork, when part of the child's 1000 ms may already be gone; 900 ms
  // leaves room for that.
  EXPECT_GE(started_at - begin, 900ms);
  ::waitpid(pid, nullptr, 0);
}

TEST(Entry, StartsAtTheLimitWhenTheEarlierCopyKeepsRunning) {
  // A minute is far beyond the 300 ms limit, so the child is still running when the wait gives up;
  // the test kills it at the end.
  const pid_t pid = child_living(60'000ms);
  ASSERT_GT(pid, 0);
  EntryActions a;
  platform::ProcessWait result{};
  bool started = false;
  a.wait_for_process = [&](std::uint32_t p) { result = app::wait_for_earlier_copy(p, {.limit = 300ms}); };
  a.app_run = [&] {
    started = true;
    return 0;
  };
  const auto begin = std::chrono::steady_clock::now();
  // The arguments below include --selftest, which makes run_entry set variables; this accepts them
  // without changing the test's own environment.
  a.set_env = [](const char*, const char*) { return true; };
  run_entry({"--wait-for", std::to_string(pid), "--selftest"}, nullptr, a);
  EXPECT_EQ(result, platform::ProcessWait::timed_out);
  // A lower bound alone, so a slow machine cannot fail it.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
  EXPECT_TRUE(started);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace tamboa::main
