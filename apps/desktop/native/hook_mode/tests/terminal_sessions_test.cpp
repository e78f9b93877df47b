/*
 * Checks the stored list that ties an agent's session to its terminal. The fixture starts each
 * test without the folder; record goes through the code under test, and sessions reads the file
 * back from disk. The tests cover which values are kept, the limit of forty entries, damaged files
 * and left-over temporaries, and the last two read the terminal variables from the process
 * environment.
 */
#include "desktop/native/hook_mode/terminal_sessions.hpp"

#include "platform/json_text.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tamboa::jump {
namespace {

class TermSessions : public ::testing::Test {
 protected:
  // A left-over folder is removed but no new one is made, so recording has to create it.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("term-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "term-sessions.json").string(); }
  std::string file() const {
    std::ifstream in(path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // When the text does not parse, the result is null with size 0, so a size check fails instead of
  // throwing.
  nlohmann::json sessions() const { return json_text::parse(file()).value_or(nlohmann::json())["sessions"]; }
  void record(const std::string& agent, const std::string& session, const nlohmann::json& term) {
    record_terminal_session(dir_.string(), agent, session, term);
  }
  std::filesystem::path dir_;
};

TEST_F(TermSessions, KeepsOnlyUsableTerminalValues) {
  // With no usable value left, the file is not even created.
  record("codex", "s", {{"TERM_PROGRAM", "   "}});
  EXPECT_FALSE(std::filesystem::exists(path()));
  // Kept values are trimmed. The 129 characters, the inner line break, the number and the unknown
  // name are dropped without losing the rest; 128 characters, tried below, still fit.
  record("codex", "s1", {{"TERM_PROGRAM", " vscode "}, {"VSCODE_PID", "42"}, {"WT_SESSION", std::string(129, 'w')},
                         {"TMUX", "a\nb"}, {"TMUX_PANE", "%1\t"}, {"OTHER", "x"}, {"KITTY_WINDOW_ID", 5}});
  const auto list = sessions();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(json_text::compact(list[0]["term"]), R"({"TERM_PROGRAM":"vscode","TMUX_PANE":"%1","VSCODE_PID":"42"})");
  EXPECT_EQ(list[0]["agent"], "codex");
  EXPECT_EQ(list[0]["sessionId"], "s1");
  EXPECT_GT(list[0]["at"].get<std::uint64_t>(), 1'600'000'000u);
  EXPECT_EQ(file().find(' '), std::string::npos);  // compact
  record("codex", "s2", {{"WT_SESSION", std::string(128, 'w')}});
  EXPECT_EQ(sessions()[1]["term"]["WT_SESSION"].get<std::string>().size(), 128u);
}

TEST_F(TermSessions, MovesAKnownSessionAndRollsAtForty) {
  const nlohmann::json term = {{"TERM_PROGRAM", "kitty"}};
  for (int i = 0; i < 40; ++i) record("claude", "s" + std::to_string(i), term);
  // This forty-first entry pushes out the oldest, claude's s0, which leaves s1 in first place.
  record("codex", "s0", term);  // same id, other agent: a new entry
  auto list = sessions();
  ASSERT_EQ(list.size(), 40u);
  EXPECT_EQ(list[0]["sessionId"], "s1");
  EXPECT_EQ(list[39]["agent"], "codex");
  // A known pair of agent and session moves to the end with its new terminal values; the count
  // stays at forty and no other entry is pushed out.
  record("claude", "s5", {{"TERM_PROGRAM", "tmux"}});
  list = sessions();
  ASSERT_EQ(list.size(), 40u);
  EXPECT_EQ(list[39]["sessionId"], "s5");
  EXPECT_EQ(list[39]["term"]["TERM_PROGRAM"], "tmux");
  EXPECT_EQ(list[0]["sessionId"], "s1");
}

TEST_F(TermSessions, ForeignEntriesStayAndMalformedFilesAreMovedAside) {
  std::filesystem::create_directories(dir_);
  // The two odd entries stay and count beside the new one, which makes three, while the unknown
  // top-level key is lost when the file is rewritten.
  std::ofstream(path()) << R"({"extra":1,"sessions":[7,{"agent":"x"}]})";
  record("codex", "s", {{"TERM_PROGRAM", "t"}});
  EXPECT_EQ(sessions().size(), 3u);
  EXPECT_EQ(file().find("extra"), std::string::npos);
  // Each unreadable file keeps a name of its own: none replaces an earlier one.
  const std::pair<const char*, const char*> rows[] = {
      {R"({"sessions": 5})", ".bad"}, {"not json", ".bad.2"}, {"\xFF", ".bad.3"}};
  // The rows depend on their order: earlier files are still there, so the suffix counts up from
  // .bad to .bad.3. The first row is valid JSON with a wrong type, yet it is moved aside like the
  // others and a new list starts with one entry.
  for (const auto& [bad, aside_name] : rows) {
    std::ofstream(path(), std::ios::trunc) << bad;
    record("codex", "s", {{"TERM_PROGRAM", "t"}});
    EXPECT_EQ(sessions().size(), 1u) << bad;
    std::ifstream aside(path() + aside_name);
    std::string kept((std::istreambuf_iterator<char>(aside)), {});
    EXPECT_EQ(kept, bad);
  }
}

TEST_F(TermSessions, TemporariesOfAKilledRunAreSweptOnceStale) {
  std::filesystem::create_directories(dir_);
  const auto stale = dir_ / ".term-sessions.json.tmp-0123456789abcdef";
  const auto fresh = dir_ / ".term-sessions.json.tmp-fedcba9876543210";
  std::ofstream(stale) << "half";
  std::ofstream(fresh) << "being written";
  // Two minutes is old enough to be swept. The fresh file must stay, as another run may still be
  // writing it.
  std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
  record("codex", "s", {{"TERM_PROGRAM", "t"}});
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_EQ(sessions().size(), 1u);
}

TEST_F(TermSessions, TakesExactlyTheElevenTerminalNames) {
  const char* names[] = {"TERM_PROGRAM",     "WT_SESSION",     "TMUX",           "TMUX_PANE",
                         "WEZTERM_PANE",     "KITTY_WINDOW_ID", "KITTY_LISTEN_ON", "ITERM_SESSION_ID",
                         "ZELLIJ_PANE_ID",   "ZELLIJ_SESSION_NAME", "VSCODE_PID"};
  // Each variable holds its own name, so a value stored under a wrong key would show.
  for (const char* n : names) ::setenv(n, n, 1);
  ::setenv("KITTY_PID", "7", 1);
  const auto map = caller_terminal_env();
  // The equal size proves that KITTY_PID was left out.
  EXPECT_EQ(map.size(), std::size(names));
  for (const char* n : names) EXPECT_EQ(map.value(n, ""), n) << n;
  record_terminal_session(dir_.string(), "codex", "s", map);
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(sessions()[0]["term"], map);
  for (const char* n : names) ::unsetenv(n);
  ::unsetenv("KITTY_PID");
}

TEST(CallerTerminalEnv, ReadsTheElevenVariables) {
  ::setenv("TERM_PROGRAM", " WezTerm ", 1);
  ::setenv("ZELLIJ_SESSION_NAME", "", 1);
  ::setenv("WEZTERM_PANE", "3", 1);
  // Other terminal variables of the surrounding shell may be in the map too, so single keys are
  // checked and not its size. An empty value counts as absent.
  const auto map = caller_terminal_env();
  EXPECT_EQ(map["TERM_PROGRAM"], "WezTerm");
  EXPECT_EQ(map["WEZTERM_PANE"], "3");
  EXPECT_FALSE(map.contains("ZELLIJ_SESSION_NAME"));
  ::unsetenv("TERM_PROGRAM");
  ::unsetenv("ZELLIJ_SESSION_NAME");
  ::unsetenv("WEZTERM_PANE");
}

}  // namespace
}  // namespace tamboa::jump
