// The jump's fixed rules: which entry, which identifiers, which tool and
// its argument vectors, the window scores and the names of the answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/native/jump/terminal_entry.hpp"
#include "desktop/native/jump/terminal_route.hpp"
#include "desktop/native/jump/window_pick.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::jump {
namespace {

using nlohmann::json;
using Commands = std::vector<std::vector<std::string>>;

// The edges of the rule: 128 characters pass and 129 do not. A leading dash is refused because a
// tool would read the value as an option, and a blank, a line break, shell characters or a letter
// outside ASCII refuse the whole value instead of being stripped.
TEST(TerminalIdentifier, LengthAndCharacters) {
  const std::pair<std::string, bool> cases[] = {
      {"%3", true},
      {"main:1.0", true},
      {"unix:/tmp/kitty-1", true},
      {"user@host_x", true},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"", false},
      {"%3 ", false},
      {"a b", false},
      {"a;b", false},
      {"$(x)", false},
      {"-t", false},
      {"--help", false},
      {"p\n", false},
      {"pä", false},
  };
  for (const auto& [id, usable] : cases) EXPECT_EQ(usable_identifier(id), usable) << id;
}

// Each case fills only the identifiers it names; the others stay absent. The comparison covers the
// host and every argument, so a changed order of commands fails too.
TEST(TerminalCase, TheFirstUsableToolWithItsArgumentVectors) {
  struct Case {
    const char* name;
    TerminalIds ids;
    std::optional<TerminalCase> chosen;
  };
  // The blank makes the whole pane id unusable; it is not cut down to "%3".
  const std::string blank_pane = "%3 x";
  const Case cases[] = {
      {"tmux before WezTerm",
       {.tmux_pane = "%3", .wezterm_pane = "7"},
       TerminalCase{"tmux", Commands{{"tmux", "select-window", "-t", "%3"}, {"tmux", "select-pane", "-t", "%3"}}}},
      {"a pane with a blank falls to WezTerm",
       {.tmux_pane = blank_pane, .wezterm_pane = "7"},
       TerminalCase{"WezTerm", Commands{{"wezterm", "cli", "activate-pane", "--pane-id", "7"}}}},
      {"129 characters falls to WezTerm",
       {.tmux_pane = std::string(129, '1'), .wezterm_pane = "7"},
       TerminalCase{"WezTerm", Commands{{"wezterm", "cli", "activate-pane", "--pane-id", "7"}}}},
      {"an option-like pane is never passed",
       {.tmux_pane = "-t%1"},
       std::nullopt},
      {"kitty over its socket",
       {.kitty_window_id = "4", .kitty_listen_on = "unix:/tmp/kitty-9"},
       TerminalCase{"Kitty", Commands{{"kitty", "@", "--to", "unix:/tmp/kitty-9", "focus-window", "--match", "id:4"}}}},
      {"kitty without its socket",
       {.kitty_window_id = "4"},
       std::nullopt},
      {"kitty over TCP is not used",
       {.kitty_window_id = "4", .kitty_listen_on = "tcp:localhost:5000", .zellij_pane_id = "2"},
       TerminalCase{"Zellij", Commands{{"zellij", "action", "focus-pane-id", "terminal_2"}}}},
      {"Zellij",
       {.zellij_pane_id = "0"},
       TerminalCase{"Zellij", Commands{{"zellij", "action", "focus-pane-id", "terminal_0"}}}},
      {"iTerm takes the part after the last colon",
       {.iterm_session_id = "w0t1p0:ABCD-12"},
       TerminalCase{"iTerm2", Commands{{"osascript", "-e", iterm_script("ABCD-12")}}}},
      {"an iTerm value ending in a colon",
       {.iterm_session_id = "w0t1p0:"},
       std::nullopt},
      {"nothing recorded", {}, std::nullopt},
  };
  // The fall-through cases show that an unusable value costs only its own tool: kitty on a TCP
  // address is passed over, and the Zellij pane recorded beside it is taken.
  for (const auto& c : cases) EXPECT_EQ(choose_case(c.ids), c.chosen) << c.name;
  // The iTerm case above builds its expected value with iterm_script itself, so the text of the
  // script is pinned here once in full.
  EXPECT_EQ(iterm_script("ABCD-12"),
            "tell application \"iTerm2\"\nrepeat with w in windows\nrepeat with t in tabs of w\n"
            "repeat with s in sessions of t\nif unique id of s is \"ABCD-12\" then\nselect w\nselect t\nselect s\n"
            "end if\nend repeat\nend repeat\nend repeat\nend tell\n");
}

// Entries stand oldest first, so "the newest" is the last one of the agent: "s2" for Claude. The
// plain string and the entry whose agent is a number must be passed over without an error.
TEST(TerminalEntry, TheAgentByKindAndTheSessionsOwnEntryFirst) {
  const std::vector<json> sessions = {
      json::parse(R"({"agent":"claude","sessionId":"s1","term":{"TMUX_PANE":"%1"}})"),
      json::parse(R"({"agent":"codex","sessionId":"x1","term":{"TMUX_PANE":"%5"}})"),
      json::parse(R"("not an entry")"),
      json::parse(R"({"agent":"claude","sessionId":"s2","term":{"TMUX_PANE":"%2"}})"),
      json::parse(R"({"agent":7,"sessionId":"s3"})"),
  };
  struct Case {
    const char* agent;
    const char* session;
    std::optional<std::string> pane;
  };
  const Case cases[] = {
      {"Claude Code", "s1", "%1"},  // the display name, its own entry
      {"Claude Code", "s2", "%2"},
      {"claude", "", "%2"},         // no session: the newest
      {"Claude Code", "s9", "%2"},  // an unknown session: the newest
      {"claude-code", "s1", "%1"},
      {"Codex", "s1", "%5"},        // another agent's session id never matches
      {"Gemini CLI", "s1", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto entry = pick_entry(sessions, c.agent, c.session);
    std::optional<std::string> pane;
    // The pane stands for the entry found, as each usable entry has a different one; it stays
    // empty when no entry was picked.
    if (entry) pane = terminal_ids(*entry).tmux_pane;
    EXPECT_EQ(pane, c.pane) << c.agent << " " << c.session;
  }
  // An agent the vocabulary lacks matches as text.
  const std::vector<json> custom = {json::parse(R"({"agent":"mytool","term":{"WEZTERM_PANE":"3"}})")};
  // Blanks around the name and its case do not matter, but the whole name has to match: "mytools"
  // does not find "mytool".
  EXPECT_TRUE(pick_entry(custom, " MyTool ", "").has_value());
  EXPECT_FALSE(pick_entry(custom, "mytools", "").has_value());
}

// A number or null drops only its own identifier, and the valid ones beside it are kept. The iTerm
// value stays whole here, "a:b", because the cut at the colon happens later, in choose_case.
TEST(TerminalEntry, IdentifiersThatAreNotTextsAreAbsent) {
  const auto entry = json::parse(
      R"({"agent":"claude","term":{"TMUX_PANE":3,"WEZTERM_PANE":"9","KITTY_WINDOW_ID":null,"ZELLIJ_PANE_ID":"1",
          "ITERM_SESSION_ID":"a:b","KITTY_LISTEN_ON":"unix:/x","TMUX":"/tmp/s,1,0"}})");
  EXPECT_EQ(terminal_ids(entry), (TerminalIds{.wezterm_pane = "9", .kitty_listen_on = "unix:/x",
                                              .zellij_pane_id = "1", .iterm_session_id = "a:b"}));
  // A "term" that is not an object gives no identifiers, the same as an empty one.
  EXPECT_EQ(terminal_ids(json::parse(R"({"agent":"claude","term":"x"})")), TerminalIds{});
}

// Gives these tests a temporary home under a name of their own; it adds nothing to the base.
class TermFile : public tamboa::testing::TempHome {};

// Input of the wrong shape gives an empty list, not an error. The cut-off file shows that there is
// no partial result: its first entry is complete, yet none is returned.
TEST_F(TermFile, OnlyAnObjectWithASessionsArrayGivesEntries) {
  std::filesystem::create_directories(config);
  const std::pair<std::string, std::size_t> cases[] = {
      {R"({"sessions":[{"agent":"claude"},{"agent":"codex"}]})", 2},
      {R"({"sessions":[{"agent":"claude"},{"agent":"co)", 0},
      {R"([{"agent":"claude"}])", 0},
      {R"({"sessions":{"agent":"claude"}})", 0},
      {R"({"other":[]})", 0},
      {"", 0},
  };
  for (const auto& [bytes, count] : cases) {
    tamboa::testing::write_bytes(config / "term-sessions.json", bytes);
    EXPECT_EQ(read_term_sessions(config).size(), count) << bytes;
  }
  // A missing file counts the same as an empty one.
  std::filesystem::remove(config / "term-sessions.json");
  EXPECT_TRUE(read_term_sessions(config).empty());
}

// The id defaults to 1 because the score does not depend on it; only the tests that tell windows
// apart set it.
WindowCandidate window(std::string title, std::string exe, std::uint64_t id = 1) { return {title, exe, id}; }

// Most cases isolate one part of the score. The agent "Cx" is below the 4 characters an agent's
// name needs, so it adds nothing while the title or the project is tested.
TEST(WindowScore, TheCasesOfTheRules) {
  struct Case {
    const char* name;
    JumpRequest request;
    WindowCandidate window;
    int score;
  };
  // "my-app" has the 6 characters a project needs, but a window title is split into runs of
  // letters and digits, "my" and "app", and neither equals it. "webshops" is one longer run, so
  // "webshop" does not match inside it.
  const Case cases[] = {
      {"a title of 9 characters never scores", {"Codex", "fix login", "", ""}, window("fix login - kitty", "kitty"), 0},
      {"a title of 12 scores 80 in any case", {"Cx", "Fix The Login", "", ""}, window("fix the login", "kitty"), 80},
      {"my-app never adds 40", {"Cx", "", "my-app", ""}, window("my-app - Visual Studio Code", "code"), 0},
      {"webshop adds 40", {"Cx", "", "webshop", ""}, window("index.html - webshop - Visual Studio Code", "code"), 40},
      {"webshop is not a word of webshops", {"Cx", "", "webshop", ""}, window("webshops", "code"), 0},
      {"the agent's name adds 25", {"Codex", "", "", ""}, window("codex: ~/src", "gnome-terminal-server"), 25},
      {"an agent name under 4 characters", {"amp", "", "", ""}, window("amp", "kitty"), 0},
      {"the agent's own program adds 50", {"Claude Code", "", "", ""}, window("Claude", "claude"), 50},
      {"the own program by any case", {"Cursor", "", "", ""}, window("main.rs", "Cursor"), 50},
      {"everything", {"Codex", "refactor the parser", "webshop", ""},
       window("refactor the parser - webshop - codex", "codex"), 80 + 40 + 25 + 50},
      {"not a terminal, not the agent's", {"Codex", "refactor the parser", "webshop", ""},
       window("refactor the parser - webshop - codex", "firefox"), 0},
      {"an empty program name", {"Codex", "", "webshop", ""}, window("webshop", ""), 0},
  };
  // The full case adds up to 195: 80 for the title, 40 for the project, 25 for the agent's name
  // and 50 for its own program. The same title under firefox scores 0, because the program is
  // checked before any text.
  for (const auto& c : cases) EXPECT_EQ(window_score(c.request, c.window), c.score) << c.name;
}

TEST(WindowPick, TheHighestScoreAndTheEarlierOnATie) {
  const JumpRequest request{"Claude Code", "", "", ""};
  // Both titles hold the agent's name in some case and score 25, so the first one stays.
  EXPECT_EQ(pick_window(request, {window("Claude Code - a", "kitty", 1), window("claude code - b", "alacritty", 2)}), 0u);
  // The agent's own window (50) over a terminal naming the agent (25)...
  const std::vector<WindowCandidate> three = {window("Claude Code", "kitty", 1), window("Untitled", "claude", 2)};
  // The result is an index into the list, not a window id: 1 stands for the window with id 2.
  EXPECT_EQ(pick_window(request, three), 1u);
  // ...and a terminal holding the session title (80) over both.
  const JumpRequest titled{"Claude Code", "rename the module", "", ""};
  auto more = three;
  more.push_back(window("rename the module", "konsole", 3));
  // The agent's own window still scores 50 here, as its title "Untitled" adds nothing, so the 80
  // of konsole wins.
  EXPECT_EQ(pick_window(titled, more), 2u);
  // A score of 0 never wins, even when the list holds a single window.
  EXPECT_EQ(pick_window(request, {window("Claude Code", "firefox", 1)}), std::nullopt);
  EXPECT_EQ(pick_window(request, {}), std::nullopt);
}

// Window 1 is kept with its title trimmed, and 2 and 3 are blank. 4 and 5 go by the exact title in
// any case, while the longer title is matched with its capitals, so 6 goes and 7 stays. 8 and 10
// go by their program, whatever the title.
TEST(WindowCandidates, UntitledWindowsAndThisProgramsOwnAreLeftOut) {
  const std::vector<shell::TopWindow> windows = {
      {1, "  shell  ", 10}, {2, "   ", 11}, {3, "", 12}, {4, "Tam Boa", 13}, {5, "tam boa", 14},
      {6, "Tam Boa Settings", 15}, {7, "tam boa settings", 16}, {8, "notes", 17}, {9, "x", 18},
      {10, "notes 2", 19},
  };
  // Names the program by process id. The empty answer for 18 stands for a process that cannot be
  // read; its window stays in the list with an empty name.
  auto exe_of = [](std::int64_t pid) -> std::string {
    if (pid == 17) return "Tam-Boa-Desktop";
    if (pid == 18) return "";
    if (pid == 19) return "tam-boa-desktop-ui";
    return "kitty";
  };
  EXPECT_EQ(candidates(windows, exe_of),
            (std::vector<WindowCandidate>{{"shell", "kitty", 1}, {"tam boa settings", "kitty", 7}, {"x", "", 9}}));
}

// Names are looked up in lower case, so "OpenConsole" and "Code" find their rows. Without a row, a
// plain name is returned in lower case: 32 characters are still accepted, 33 are not, and a blank,
// a dot or an empty name gives "that window".
TEST(HostName, TheTableThenThePlainNameThenThatWindow) {
  const std::pair<const char*, const char*> cases[] = {
      {"WindowsTerminal", "Windows Terminal"}, {"wt", "Windows Terminal"}, {"OpenConsole", "Windows Terminal"},
      {"wezterm-gui", "WezTerm"}, {"kitty", "Kitty"}, {"alacritty", "Alacritty"}, {"konsole", "Konsole"},
      {"gnome-terminal-server", "GNOME Terminal"}, {"terminal", "Terminal"}, {"iTerm2", "iTerm2"},
      {"Code", "VS Code"}, {"cursor", "Cursor"}, {"windsurf", "Windsurf"}, {"idea64", "JetBrains"},
      {"studio64", "JetBrains"}, {"Antigravity IDE", "Antigravity"}, {"agy", "Antigravity"}, {"codex", "Codex"},
      {"cline", "Cline"}, {"devin-desktop", "Devin"}, {"claude", "Claude"}, {"gemini", "Gemini"},
      {"grok", "Grok"}, {"copilot", "Copilot"}, {"opencode", "OpenCode"}, {"kilo", "Kilo"},
      {"MyAgent", "myagent"}, {"my_agent-2", "my_agent-2"}, {"my agent", "that window"},
      {"abcdefghijklmnopqrstuvwxyz012345", "abcdefghijklmnopqrstuvwxyz012345"},
      {"abcdefghijklmnopqrstuvwxyz0123456", "that window"}, {"", "that window"}, {"agent.v2", "that window"},
  };
  for (const auto& [exe, host] : cases) EXPECT_EQ(host_name(exe), host) << exe;
  EXPECT_TRUE(contains_ascii_nocase("Fix The LOGIN", "the login"));
  // An empty text is found in any other, so callers need a minimum length of their own, as
  // window_score has.
  EXPECT_TRUE(contains_ascii_nocase("x", ""));
  // Only ASCII letters are folded; "É" and "é" stay different.
  EXPECT_FALSE(contains_ascii_nocase("Éa", "éa"));
}

}  // namespace
}  // namespace tamboa::jump
