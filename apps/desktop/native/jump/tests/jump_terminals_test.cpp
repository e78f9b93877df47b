// The jump against real tools: a private tmux server, and recording
// stand-ins for WezTerm, kitty and Zellij; what falls through reaches the
// window search.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "desktop/native/jump/focus_session.hpp"
#include "platform/child_process.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::jump {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// Runs the whole jump, from the recorded file to the answer, with a real tmux server but a fake
// window list. An answer that names a tool shows that its commands succeeded; "Jumped to Kitty"
// can also come from the window search, as every fake window belongs to kitty.
class JumpTerminals : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // A tmux client prefers the server named in TMUX over the folder set below, so tests started
    // inside tmux would otherwise act on that session.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "TMUX", "TMUX_PANE"}) ::unsetenv(name);
    fs::create_directories(config);
    fs::create_directories(home / "tmux");
    // The test's own tmux server, whatever runs on the machine.
    ::setenv("TMUX_TMPDIR", (home / "tmux").c_str(), 1);
    options.config_dir = config;
    // Every process counts as kitty, a known terminal, so a fake window can score by its title
    // alone.
    options.exe_of = [](std::int64_t) { return std::string("kitty"); };
  }
  void TearDown() override {
    // The server runs on by itself and has its socket below the temporary home, so it is stopped
    // before that folder goes.
    tmux({"kill-server"});
    TempHome::TearDown();
  }

  // A tmux command on the test's server; its output.
  std::string tmux(std::vector<std::string> args, int* code = nullptr) {
    const auto program = platform::find_program("tmux");
    if (!program) return "(no tmux)";
    platform::ChildSpec spec;
    // An empty configuration keeps the numbering from 0; a user's own file could start windows at
    // 1 and break targets such as "work:0".
    spec.argv = {*program, "-f", "/dev/null"};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    const auto result = platform::run_to_end(spec, 5000ms);
    if (code != nullptr) *code = result.exit_code;
    std::string out = result.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Replaces the whole file, so a test can record anew before each jump.
  void record(json sessions) {
    tamboa::testing::write_bytes(config / "term-sessions.json", json{{"sessions", std::move(sessions)}}.dump());
  }

  static json entry(std::string agent, std::string session, json term) {
    // Every entry carries the same time, so only its place in the array can make it the newest.
    return json{{"agent", agent}, {"sessionId", session}, {"term", term}, {"at", 1}};
  }

  // A program on the stand-ins' PATH that writes its arguments, one a
  // line, to <name>.args, then exits with `code` (after `sleep` seconds).
  fs::path stand_in(const std::string& name, int code = 0, int sleep = 0) {
    const fs::path bin = home / "stand-ins";
    fs::create_directories(bin);
    const fs::path file = bin / name;
    std::ofstream out(file);
    // printf repeats its format for each argument, which gives one a line. The arguments are
    // written before any sleep.
    out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (bin / (name + ".args")).string() << "'\n";
    if (sleep > 0) out << "sleep " << sleep << "\n";
    out << "exit " << code << "\n";
    // Closed before it is run, so the script is complete and no longer open for writing.
    out.close();
    ::chmod(file.c_str(), 0755);
    options.tools.path = bin.string();
    return bin / (name + ".args");
  }

  std::string jump(JumpRequest request) { return focus_session_window(request, windows, options); }

  shell::FakeTopWindows windows;
  JumpOptions options;
};

TEST_F(JumpTerminals, TheRecordedTmuxPaneIsSelected) {
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "work", "-x", "80", "-y", "24"}), "");
  ASSERT_EQ(tmux({"new-window", "-t", "work"}), "");
  const std::string first = tmux({"display", "-p", "-t", "work:0", "#{pane_id}"});
  const std::string second = tmux({"display", "-p", "-t", "work:1", "#{pane_id}"});
  // A new window becomes the current one, so the jump has to move from window 1 to window 0 to
  // pass.
  ASSERT_EQ(tmux({"display", "-p", "#{window_index}"}), "1");
  record(json::array({entry("claude", "s1", {{"TMUX_PANE", first}, {"WEZTERM_PANE", "5"}})}));
  stand_in("wezterm");
  // stand_in has narrowed the search to its own folder, where there is no tmux; the machine's PATH
  // brings it back.
  options.tools.path = std::string(std::getenv("PATH")) + ":" + *options.tools.path;
  EXPECT_EQ(jump({"Claude Code", "a task", "proj", "s1"}), "Jumped to tmux");
  EXPECT_EQ(tmux({"display", "-p", "#{window_index}"}), "0");
  EXPECT_FALSE(fs::exists(home / "stand-ins" / "wezterm.args")) << "only the tmux commands run";
  (void)second;
}

TEST_F(JumpTerminals, TwoSessionsOfOneAgentEachLandInTheirOwnPane) {
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "work", "-x", "80", "-y", "24"}), "");
  ASSERT_EQ(tmux({"split-window", "-t", "work:0"}), "");
  ASSERT_EQ(tmux({"new-window", "-t", "work"}), "");
  const std::string left = tmux({"display", "-p", "-t", "work:0.0", "#{pane_id}"});
  const std::string right = tmux({"display", "-p", "-t", "work:0.1", "#{pane_id}"});
  const std::string other = tmux({"display", "-p", "-t", "work:1.0", "#{pane_id}"});
  // Window 0 holds two panes and window 1 holds one, so reaching a session can take a change of
  // window, of pane or of both.
  record(json::array({entry("codex", "a", {{"TMUX_PANE", left}}), entry("codex", "b", {{"TMUX_PANE", right}}),
                      entry("codex", "c", {{"TMUX_PANE", other}})}));
  struct Case {
    const char* session;
    std::string where;
  };
  // The order matters, as each jump starts where the last one ended. "b" comes after "c", so it
  // has to return to window 0 and also leave the left pane, which was active there. The empty
  // session takes the newest entry, "c".
  const Case cases[] = {{"a", "0 " + left}, {"c", "1 " + other}, {"b", "0 " + right}, {"", "1 " + other}};
  for (const auto& c : cases) {
    EXPECT_EQ(jump({"Codex", "", "", c.session}), "Jumped to tmux") << c.session;
    EXPECT_EQ(tmux({"display", "-p", "#{window_index} #{pane_id}"}), c.where) << c.session;
  }
}

TEST_F(JumpTerminals, AFailingFirstCommandFallsThroughToTheWindowSearch) {
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "work", "-x", "80", "-y", "24"}), "");
  // The server has no pane %99, so select-window exits with an error and the case counts as
  // failed.
  record(json::array({entry("claude", "s1", {{"TMUX_PANE", "%99"}})}));
  EXPECT_EQ(jump({"Claude Code", "", "", "s1"}), "No window to jump to");
  // The same failure now finds a window: "claude code" holds the agent's name, which scores 25 in
  // a terminal.
  windows.set_list(std::vector<shell::TopWindow>{{41, "claude code", 1}});
  EXPECT_EQ(jump({"Claude Code", "", "", "s1"}), "Jumped to Kitty");
  EXPECT_EQ(windows.activated(), (std::vector<std::uint64_t>{41}));
}

TEST_F(JumpTerminals, TheStandInsSeeTheirArgumentVectors) {
  struct Case {
    const char* tool;
    json term;
    const char* answer;
    const char* args;
  };
  const Case cases[] = {
      {"wezterm", {{"WEZTERM_PANE", "12"}}, "Jumped to WezTerm", "cli\nactivate-pane\n--pane-id\n12\n"},
      {"kitty", {{"KITTY_WINDOW_ID", "3"}, {"KITTY_LISTEN_ON", "unix:/tmp/kitty-7"}}, "Jumped to Kitty",
       "@\n--to\nunix:/tmp/kitty-7\nfocus-window\n--match\nid:3\n"},
      {"zellij", {{"ZELLIJ_PANE_ID", "4"}, {"ZELLIJ_SESSION_NAME", "x"}}, "Jumped to Zellij",
       "action\nfocus-pane-id\nterminal_4\n"},
  };
  for (const auto& c : cases) {
    const auto args = stand_in(c.tool);
    record(json::array({entry("gemini", "g", c.term)}));
    EXPECT_EQ(jump({"Gemini CLI", "", "", "g"}), c.answer) << c.tool;
    EXPECT_EQ(tamboa::testing::read_bytes(args), c.args) << c.tool;
  }
}

TEST_F(JumpTerminals, AToolThatFailsHangsOrIsMissingLeavesItToTheWindowSearch) {
  // "gemini cli" in the title scores 25, so the search has a window to find whenever the tool does
  // not do the job.
  windows.set_list(std::vector<shell::TopWindow>{{7, "gemini cli - proj", 1}});
  struct Case {
    const char* name;
    int code;
    int sleep;
    json term;
  };
  const Case cases[] = {
      {"wezterm", 1, 0, {{"WEZTERM_PANE", "1"}}},
      {"wezterm", 0, 30, {{"WEZTERM_PANE", "1"}}},
      {"zellij", 0, 0, {{"KITTY_WINDOW_ID", "3"}, {"KITTY_LISTEN_ON", "tcp:127.0.0.1:9"}}},
      {"zellij", 0, 0, {{"ITERM_SESSION_ID", "w0t0p0:AB-1"}}},
  };
  options.tools.limit = 200ms;
  for (const auto& c : cases) {
    stand_in(c.name, c.code, c.sleep);
    record(json::array({entry("gemini", "g", c.term)}));
    EXPECT_EQ(jump({"Gemini CLI", "", "", "g"}), "Jumped to Kitty") << c.name << " " << c.term.dump();
  }
  // One activation for each of the four cases, so every fall-through reached the window search
  // exactly once.
  EXPECT_EQ(windows.activated().size(), 4u);
}

// A window is found but refuses the focus, which gets a different answer from finding none.
TEST_F(JumpTerminals, AWindowThatWillNotTakeTheFocus) {
  windows.set_list(std::vector<shell::TopWindow>{{7, "codex", 1}});
  windows.refuse_activation(true);
  EXPECT_EQ(jump({"Codex", "", "", ""}), "Could not focus that window.");
}

}  // namespace
}  // namespace tamboa::jump
