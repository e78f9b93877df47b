// The built tam_boa_hook run as a child process, the way agents run it.
#include "adapters/command/fallback_reply.hpp"
#include "platform/json_text.hpp"
#include "adapters/live/waits_for_decision.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/loopback_peer.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::ChildSpec;
using testing::run_child;

// For claude this event waits for a decision, which the first test asserts before relying on it.
// With no bridge to ask, the run must therefore give the desktop-unreachable reply and not the
// pass-through one.
const std::string waiting_payload =
    R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_input":{"command":"ls"},"tool_name":"Bash"})";
// The opposite case: nothing waits on a Stop event, so a run without a bridge still ends with the
// pass-through reply.
const std::string notice_payload = R"({"hook_event_name":"Stop","session_id":"s1"})";

// Widens each byte to a two-byte unit with the low byte first, so "{" becomes 7B 00. This is right
// for ASCII input only. Without the mark, the program has to recognise the encoding from the bytes
// alone.
std::string utf16le(std::string_view s, bool mark) {
  std::string out = mark ? "\xFF\xFE" : "";
  for (char c : s) out += std::string{c, '\0'};
  return out;
}
// The same widening with the high byte first, so "{" becomes 00 7B, always after the FE FF mark.
// The braces build a two-character string, so the zero byte is kept and does not end the text.
std::string utf16be(std::string_view s) {
  std::string out = "\xFE\xFF";
  for (char c : s) out += std::string{'\0', c};
  return out;
}

// A file that is missing or cannot be opened gives an empty string, so a caller sees a failed
// search or comparison and not an error of its own.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a home folder of its own and points the child's configuration, logs and
// temporary files into it. Runs within one test share that folder, so what one run leaves behind
// is there for the next unless the test removes it.
class HookProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test programs running side by side apart, and the test name separates
    // the tests within one program.
    home_ = fs::temp_directory_path() / ("hook-" + std::to_string(::getpid()) + "-" + info->name());
    // Process ids are reused, so a folder left by an interrupted earlier run could carry old logs
    // into this test.
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> e = {
        {"HOME", home_.string()},
        {"TAM_BOA_CONFIG_DIR", (home_ / "config").string()},
        {"TAM_BOA_LOG_DIR", (home_ / "logs").string()},
        {"TMPDIR", home_.string()},
    };
    // Applied last, so a test's own value replaces a default of the same name, as the relative
    // configuration folder test needs.
    for (auto& [k, v] : extra) e[k] = v;
    return e;
  }
  // Starts the built program once with the default environment plus `extra` and returns what it
  // printed and how it ended. Tests that need another parent, stream setup or time limit fill in a
  // ChildSpec themselves.
  ChildResult run(std::vector<std::string> args, std::map<std::string, std::string> extra, std::string in,
                  bool close_stdout = false) const {
    ChildSpec spec;
    spec.argv = {TAMBOA_HOOK_BIN};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = env(std::move(extra));
    spec.stdin_bytes = std::move(in);
    spec.close_stdout = close_stdout;
    return run_child(spec);
  }
  std::string hooks_log() const { return slurp(home_ / "logs" / "hooks.log"); }
  fs::path sessions_file() const { return home_ / "config" / "term-sessions.json"; }

  fs::path home_;
};

// Each expected fragment must appear in hooks.log, in this order.
void expect_lines_in_order(const std::string& log, const std::vector<std::string>& fragments, const char* name) {
  // Each search starts after the end of the previous match, so a fragment that is present but too
  // early counts as missing, and two fragments cannot share characters. A failed assertion leaves
  // only this helper; the calling test goes on with its next check.
  std::size_t at = 0;
  for (const auto& f : fragments) {
    const auto found = log.find(f, at);
    ASSERT_NE(found, std::string::npos) << name << ": missing \"" << f << "\" in\n" << log;
    at = found + f.size();
  }
}

// Runs the program over a table of arguments, environments and input encodings, and compares both
// output streams, the exit code and the log with the expected reply.
TEST_F(HookProgram, EndsEveryRunWithTheAgentsReply) {
  const auto waiting = *json_text::parse(waiting_payload);
  const auto notice = *json_text::parse(notice_payload);
  // The expected replies below depend on this split between waiting and notifying events, so the
  // test stops here if the classification changes.
  ASSERT_TRUE(live::waits_for_decision("claude", waiting));
  ASSERT_FALSE(live::waits_for_decision("codex", notice));
  // Expected replies come from the same library functions for the same payload, so the cases check
  // that the program picks and prints the right reply; they do not pin its wording.
  const auto closed = command::desktop_unreachable_reply(CommandAgent::claude, waiting);
  const auto pass_null = command::pass_through_reply(CommandAgent::claude, nullptr);
  const auto pass_codex = command::pass_through_reply(CommandAgent::codex, notice);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string in;
    HookReply reply;                     // what the agent must see
    std::vector<std::string> log;        // empty: no hooks.log at all
  };
  // The first three cases name no usable agent and must leave no log. Unreadable input with a
  // known agent is still answered, with the event logged as none. " Claude " shows that the
  // variable is matched without regard to case or outer blanks, and the last case that a
  // positional argument supplies an event name the payload lacks.
  const Case cases[] = {
      {"no arguments", {}, {}, waiting_payload, {}, {}},
      {"capital -E", {"-E", "codex"}, {}, waiting_payload, {}, {}},
      {"unknown TAM_BOA_HOOK", {"x"}, {{"TAM_BOA_HOOK", "nobody"}}, waiting_payload, {}, {}},
      {"empty stdin", {"-e", "claude"}, {}, "", pass_null,
       {"hook-start lag_ms=", "hook parent=", " agent=claude\n", "agent=claude event=none recv_ms=",
        "result=ok elapsed_ms=",
        "hook-reply agent=claude event=none bytes=" + std::to_string(pass_null.stdout_text.size()) + " ms="}},
      {"not JSON", {}, {{"TAM_BOA_HOOK", " Claude "}}, "{oops", pass_null,
       {"agent=claude event=none", "result=ok", "hook-reply agent=claude event=none"}},
      {"waiting event, no bridge", {"-e", "claude-code"}, {}, waiting_payload, closed,
       {"hook parent=", " agent=claude\n", "agent=claude event=PermissionRequest recv_ms=",
        "agent=claude event=PermissionRequest result=app-closed elapsed_ms=",
        "hook-reply agent=claude event=PermissionRequest bytes=" + std::to_string(closed.stdout_text.size())}},
      {"waiting event in UTF-16 LE", {"-e", "claude"}, {}, utf16le(waiting_payload, true), closed,
       {"event=PermissionRequest result=app-closed"}},
      {"waiting event in UTF-16 LE without a mark", {"-e", "claude"}, {}, utf16le(waiting_payload, false), closed,
       {"event=PermissionRequest result=app-closed"}},
      {"waiting event in UTF-16 BE", {"-e", "claude"}, {}, utf16be(waiting_payload), closed,
       {"event=PermissionRequest result=app-closed"}},
      {"notification, no bridge", {"-e", "codex"}, {}, notice_payload, pass_codex,
       {"agent=codex event=Stop result=app-closed", "hook-reply agent=codex event=Stop"}},
      {"hint names the event", {"-e", "codex", "Stop"}, {}, R"({"session_id":"s"})",
       command::pass_through_reply(CommandAgent::codex, *json_text::parse(R"({"hook_event_name":"Stop","session_id":"s"})")),
       {"agent=codex event=Stop result=app-closed"}},
  };
  for (const auto& c : cases) {
    // Without this, lines from an earlier case could satisfy the ordered search, or make a silent
    // run look as if it had logged.
    fs::remove_all(home_ / "logs");
    const auto got = run(c.args, c.env, c.in);
    EXPECT_EQ(got.out, c.reply.stdout_text) << c.name;
    EXPECT_EQ(got.err, c.reply.stderr_text) << c.name;
    EXPECT_EQ(got.exit_code, c.reply.exit_code) << c.name;
    // An empty list asserts that the file does not exist, which is stricter than finding no lines
    // in it.
    if (c.log.empty()) {
      EXPECT_FALSE(fs::exists(home_ / "logs" / "hooks.log")) << c.name;
    } else {
      expect_lines_in_order(hooks_log(), c.log, c.name);
    }
  }
}

// The closing lines that depend on the payload: the lag line and the Codex
// tool line, with what must and must not appear.
TEST_F(HookProgram, ClosingLinesFollowThePayload) {
  struct Case {
    const char* name;
    const char* agent;
    std::string payload;
    std::vector<std::string> lines;  // in this order
    std::vector<std::string> absent;
  };
  // The first timestamp lies far ahead of the present, so its lag must be logged as 0 and not as a
  // negative number. Negative, fractional and absent timestamps give no lag line at all. The tool
  // line appears for codex but not for gemini with the same event, and an event name with a blank
  // in it is logged as none.
  const Case cases[] = {
      {"codex tool event", "codex", R"({"hook_event_name":"PreToolUse","tool_name":"shell","timestamp":99999999999999})",
       {"hook-recv agent=codex lag_ms=0\n", "hook tool agent=codex event=PreToolUse tool=shell\n",
        "agent=codex event=PreToolUse recv_ms=", " hold_ms=0\n", "Z agent=codex event=PreToolUse result=app-closed elapsed_ms=",
        "hook-reply agent=codex event=PreToolUse bytes="},
       {}},
      {"gemini tool event", "gemini", R"({"hook_event_name":"PreToolUse","tool_name":"shell"})",
       {"agent=gemini event=PreToolUse recv_ms="}, {"hook tool", "hook-recv"}},
      {"negative timestamp", "codex", R"({"hook_event_name":"Stop","timestamp":-5})", {"event=Stop recv_ms="},
       {"hook-recv"}},
      {"fractional timestamp", "codex", R"({"hook_event_name":"Stop","timestamp":1.5})", {"event=Stop recv_ms="},
       {"hook-recv"}},
      {"unsafe event name", "codex", R"({"hook_event_name":"Stop now"})",
       {"agent=codex event=none recv_ms=", "result=app-closed", "hook-reply agent=codex event=none"}, {"hook-recv"}},
  };
  for (const auto& c : cases) {
    // The absent fragments are looked for in the whole log, so lines from the case before would
    // make this one fail.
    fs::remove_all(home_ / "logs");
    const auto got = run({"-e", c.agent}, {}, c.payload);
    EXPECT_EQ(got.exit_code, 0) << c.name;
    const auto log = hooks_log();
    expect_lines_in_order(log, c.lines, c.name);
    // Checked without regard to position: the fragment may not occur anywhere in the run's log.
    for (const auto& a : c.absent) EXPECT_EQ(log.find(a), std::string::npos) << c.name << ": " << a << "\n" << log;
  }
}

// With nowhere to write the reply, the run must still reach its closing log line and return the
// exit code the reply asks for.
TEST_F(HookProgram, ClosedStdoutStillLogsAndExitsWithTheRepliesCode) {
  const auto waiting = *json_text::parse(waiting_payload);
  const auto closed = command::desktop_unreachable_reply(CommandAgent::claude, waiting);
  const auto got = run({"-e", "claude"}, {}, waiting_payload, true);
  EXPECT_EQ(got.exit_code, closed.exit_code);
  expect_lines_in_order(hooks_log(), {"result=app-closed", "hook-reply agent=claude"}, "closed stdout");
}

// An agent may start its hook with no standard output or error at all; the
// files the run opens must not take those numbers and receive the reply.
TEST_F(HookProgram, NoStandardStreamsKeepTheReplyOutOfTheRunsFiles) {
  // The reply carries markers that are easy to find in a file, and exit code 2 shows that it came
  // from the peer.
  testing::LoopbackPeer peer(std::string(
      "HTTP/1.1 200 OK\r\n\r\n" R"({"stdout":"REPLY-OUT","stderr":"REPLY-ERR","exitCode":2})"));
  ChildSpec spec;
  spec.argv = {TAMBOA_HOOK_BIN, "-e", "codex"};
  // The terminal variable together with the session id in the payload makes the run write the
  // sessions file, so there is a second file besides the log that could receive the reply by
  // mistake.
  spec.env = env({{"TERM_PROGRAM", "tmux"},
                  {"TAM_BOA_BRIDGE_PORT", std::to_string(peer.port())},
                  {"TAM_BOA_BRIDGE_TOKEN", "t"}});
  spec.stdin_bytes = R"({"hook_event_name":"PermissionRequest","tool_name":"shell","session_id":"s1"})";
  spec.no_output = true;
  const auto got = run_child(spec);
  EXPECT_EQ(got.exit_code, 2);
  const auto log = hooks_log();
  // The count covers standard output alone: "REPLY-OUT" is 9 bytes, and adding "REPLY-ERR" would
  // make it 18.
  expect_lines_in_order(log, {"result=ok", "hook-reply agent=codex event=PermissionRequest bytes=9"}, "no streams");
  EXPECT_EQ(log.find("REPLY-"), std::string::npos) << log;
  // Reply text written into this file would break its JSON, and a file that was never written
  // reads as empty and fails to parse too.
  EXPECT_TRUE(json_text::parse(slurp(sessions_file())).has_value());
}

// Pins the exact bytes of the request and checks that the bridge's output, error text and exit
// code come back decoded but otherwise unaltered.
TEST_F(HookProgram, AsksTheBridgeAndPrintsItsReplyUnchanged) {
  testing::LoopbackPeer peer(std::string(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
      R"({"stdout":"{\"decision\":\"block\"}","stderr":"no \u00e9","exitCode":2,"result":"card r1"})"));
  const auto got = run({"-e", "codex"},
                       {{"TAM_BOA_BRIDGE_PORT", std::to_string(peer.port())}, {"TAM_BOA_BRIDGE_TOKEN", "secret"}},
                       R"({"hook_event_name":"PermissionRequest","tool_name":"shell","b":1,"a":2})");
  // The payload went in with "b" before "a" and leaves with its keys sorted, so the body can be
  // compared as plain text. The two caller_env flags are false because the run's environment sets
  // neither variable.
  const std::string body =
      R"({"agent":"codex","caller_env":{"claude_project_dir":false,"vscode_pid":false},)"
      R"("payload":{"a":2,"b":1,"hook_event_name":"PermissionRequest","tool_name":"shell"}})";
  EXPECT_EQ(peer.received(), "POST /hook/command HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer secret\r\n"
                             "Content-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  // One level of JSON escaping is removed: the escaped quotes inside the stdout string become
  // plain ones.
  EXPECT_EQ(got.out, R"({"decision":"block"})");
  EXPECT_EQ(got.err, "no \xC3\xA9");
  EXPECT_EQ(got.exit_code, 2);
  // The bridge's result was "card r1"; the outcome line shows just the first word.
  expect_lines_in_order(hooks_log(), {"event=PermissionRequest result=card elapsed_ms="}, "bridge reply");
}

// A peer that sends no answer must not turn a notification into a failure: the agent gets the
// pass-through reply, and the log says ok where a run without a bridge says app-closed.
TEST_F(HookProgram, NotificationToASilentBridgeIsDelivered) {
  testing::LoopbackPeer silent(std::nullopt);
  const auto got = run({"-e", "codex"},
                       {{"TAM_BOA_BRIDGE_PORT", std::to_string(silent.port())}, {"TAM_BOA_BRIDGE_TOKEN", "t"}},
                       notice_payload);
  EXPECT_EQ(got.out, command::pass_through_reply(CommandAgent::codex, *json_text::parse(notice_payload)).stdout_text);
  EXPECT_EQ(got.exit_code, 0);
  // "lifecycle" is shown as ok in the outcome line.
  expect_lines_in_order(hooks_log(), {"agent=codex event=Stop result=ok"}, "silent bridge");
}

// The claude hook started below a process named cursor passes the event through; the second run
// shows that the terminal variable alone does not cause this.
TEST_F(HookProgram, ClaudeHookStartedUnderCursorStepsAside) {
  const auto cursor = home_ / "cursor";
  // A copy of the shell under this name gives the hook a parent process called cursor without the
  // real program.
  fs::copy_file("/bin/sh", cursor);
  fs::permissions(cursor, fs::perms::owner_all);
  const auto waiting = *json_text::parse(waiting_payload);
  // After `-c` and its script, the shell takes the next argument as `$0`, so the hook's path is
  // passed separately and the script needs no quoting of the path itself.
  ChildSpec spec;
  // The shell stays the hook's parent: it has more to do after the hook.
  spec.argv = {cursor.string(), "-c", "\"$0\" -e claude; exit $?", TAMBOA_HOOK_BIN};
  spec.env = env({{"TERM_PROGRAM", "cursor"}});
  spec.stdin_bytes = waiting_payload;
  const auto got = run_child(spec);
  EXPECT_EQ(got.out, command::pass_through_reply(CommandAgent::claude, waiting).stdout_text);
  EXPECT_EQ(got.exit_code, 0);
  expect_lines_in_order(hooks_log(), {"hook parent=cursor agent=claude", "event=PermissionRequest result=ok"},
                        "cursor parent");
  EXPECT_FALSE(fs::exists(sessions_file()));  // an early end records no terminal

  // The same run without Cursor above it fails closed and records its terminal.
  const auto plain = run({"-e", "claude"}, {{"TERM_PROGRAM", "cursor"}}, waiting_payload);
  // The home is the same as before and the sessions file was just shown to be absent, so the file
  // found next was written by this run.
  EXPECT_EQ(plain.out, command::desktop_unreachable_reply(CommandAgent::claude, waiting).stdout_text);
  EXPECT_TRUE(fs::exists(sessions_file()));
}

// Sixteen runs update one sessions file at the same time; a read and rewrite without mutual
// exclusion would lose some of the rows.
TEST_F(HookProgram, ParallelRunsKeepEverySession) {
  constexpr int runs = 16;
  std::vector<std::thread> threads;
  // The starting value -2 is not an accepted exit code, so a slot that was never filled fails the
  // check. Each thread writes its own element and the vector is not resized, so no lock is needed.
  std::vector<int> codes(runs, -2);
  for (int i = 0; i < runs; ++i) {
    threads.emplace_back([&, i] {
      // Session id and pane both differ per run, so no two runs may be merged into one row.
      codes[i] = run({"-e", "codex"}, {{"TERM_PROGRAM", "tmux"}, {"TMUX_PANE", "%" + std::to_string(i)}},
                     R"({"hook_event_name":"Stop","session_id":"s)" + std::to_string(i) + "\"}")
                     .exit_code;
    });
  }
  for (auto& t : threads) t.join();
  for (int code : codes) EXPECT_EQ(code, 0);
  const auto file = json_text::parse(slurp(sessions_file()));
  ASSERT_TRUE(file.has_value());
  const auto& list = (*file)["sessions"];
  // Sixteen rows show that none was lost, but not that they differ: one session written twice in
  // place of another would also count sixteen. The set below would then hold 15 ids.
  ASSERT_EQ(list.size(), static_cast<std::size_t>(runs));
  std::set<std::string> ids;
  for (const auto& e : list) ids.insert(e["sessionId"].get<std::string>());
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(runs));
}

// The crash hook comes right after the agent gate: a fault after it leaves
// the crash line; a run stopped at the gate never gets that far.
TEST_F(HookProgram, FaultAfterTheCrashHookLeavesItsLine) {
  // Uses the helper program that faults on purpose straight after installing its crash hook, since
  // the real program has no way to be made to crash here.
  ChildSpec spec;
  spec.argv = {HOOK_CRASH_CHILD_BIN, "-e", "claude"};
  // In a sanitizer build, AddressSanitizer would otherwise take SIGSEGV itself and end the process
  // its own way, before the crash hook's line and the signal could be seen.
  spec.env = env({{"ASAN_OPTIONS", "handle_segv=0:detect_leaks=0"}});
  const auto crashed = run_child(spec);
  // The process must still die of the signal after the line is written, so whoever started it sees
  // a crash and not an ordinary exit.
  EXPECT_EQ(crashed.term_signal, SIGSEGV);
  const std::string line = slurp(home_ / "config" / "crash.txt");
  EXPECT_TRUE(line.starts_with("version=")) << line;
  EXPECT_TRUE(line.ends_with(" os=linux loc=signal:0 unclean=0 msg=SIGSEGV")) << line;

  // Removed so that a file found after the second run can only come from that run.
  fs::remove(home_ / "config" / "crash.txt");
  // The same faulting program with no agent argument and an unknown agent name: it must end at the
  // gate with code 0, before the installer that faults is called.
  spec.argv = {HOOK_CRASH_CHILD_BIN};
  spec.env = env({{"TAM_BOA_HOOK", "nobody"}});
  const auto gated = run_child(spec);
  EXPECT_EQ(gated.exit_code, 0);
  EXPECT_FALSE(fs::exists(home_ / "config" / "crash.txt"));
}

}  // namespace
// A hook started by hand from a shell has the terminal as its input; it must
// answer at once instead of waiting for a payload nobody types.
TEST_F(HookProgram, ATerminalOnStandardInputIsAnEmptyPayload) {
  // The test keeps the master end open and writes nothing to it, so a read on the other end would
  // block and not report the end of input. O_NOCTTY keeps the new terminal from becoming the
  // test's controlling one.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ChildSpec spec;
  spec.argv = {TAMBOA_HOOK_BIN, "-e", "codex"};
  spec.env = env({});
  spec.stdin_fd = slave;
  // Turns a hook that waits for typing into a failed check with exit code -1 after ten seconds,
  // where the test would otherwise hang.
  spec.limit = std::chrono::seconds(10);
  const ChildResult result = run_child(spec);
  ::close(slave);
  ::close(master);
  // The expected answer is the one for no payload at all, the same as for empty standard input.
  const auto empty = command::pass_through_reply(CommandAgent::codex, nullptr);
  EXPECT_EQ(result.exit_code, empty.exit_code) << "-1: still waiting on the terminal";
  EXPECT_EQ(result.out, empty.stdout_text);
}

// A relative folder must be noted in the log without failing the run, and the next run with an
// absolute folder must add no such note to the same log.
TEST_F(HookProgram, ARelativeConfigurationFolderIsReported) {
  const auto result = run({"-e", "codex"}, {{"TAM_BOA_CONFIG_DIR", "relative/config"}},
                          R"({"hook_event_name":"Stop","session_id":"s"})");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(hooks_log().find("config-dir none"), std::string::npos) << hooks_log();
  (void)run({"-e", "codex"}, {}, R"({"hook_event_name":"Stop","session_id":"s"})");
  // First and last occurrence at the same place means there is exactly one; the check above
  // already ruled out that there is none.
  EXPECT_EQ(hooks_log().find("config-dir none"), hooks_log().rfind("config-dir none")) << "only the relative run says so";
}

}  // namespace tamboa
