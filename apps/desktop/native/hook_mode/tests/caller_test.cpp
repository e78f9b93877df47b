/*
 * Tests how the hook program finds out who started it and what it may log about that. The text
 * helpers shorten home folders to a tilde, blank out control characters and clip command lines,
 * and identify_caller uses such results while walking up the chain of parent processes. The walk
 * gets its facts from a ProcessView, so the tests supply invented process trees through lambdas
 * instead of reading the real one.
 */
#include "desktop/native/hook_mode/caller.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace tamboa::hook_mode {
namespace {

// Matches are replaced from left to right without overlap, so "aaaa" with home "aa" gives two
// tildes, not three. An empty home changes nothing, though it would match at every position.
TEST(TildeHome, ReplacesEveryMatchIgnoringAsciiCase) {
  EXPECT_EQ(tilde_home("cd C:\\Users\\Ann\\p && c:\\users\\ann\\q", "C:\\Users\\Ann"), "cd ~\\p && ~\\q");
  EXPECT_EQ(tilde_home("/home/ann/x", ""), "/home/ann/x");
  EXPECT_EQ(tilde_home("aaaa", "aa"), "~~");
}

TEST(FlattenField, TurnsGivenCharactersIntoBlanks) {
  // The explicit length of 6 keeps the NUL inside the string. Each character becomes one blank, so
  // CR LF leaves two.
  EXPECT_EQ(flatten_field(std::string("a\r\nb\0c", 6), U'\r', U'\n', U'\0'), "a  b c");
  // The two bytes of é stay together; the function replaces whole characters, not bytes.
  EXPECT_EQ(flatten_field("\xC3\xA9x", U'x', U'y', U'z'), "\xC3\xA9 ");
}

TEST(LoggedCmdline, ShortensHomesAndClips) {
  const std::vector<std::string> homes = {"C:\\Users\\Ann"};
  // The second path has forward slashes and still matches the home written with backslashes.
  EXPECT_EQ(logged_cmdline("x c:\\users\\ann\\project C:/Users/Ann/x", homes), "x ~\\project ~/x");
  // Clipped to 200 characters. Blank text and the word none both come out as "none".
  EXPECT_EQ(logged_cmdline(std::string(300, 'a'), homes), std::string(200, 'a'));
  EXPECT_EQ(logged_cmdline("none", homes), "none");
  EXPECT_EQ(logged_cmdline("   ", homes), "none");
}

TEST(HomeCandidates, DropsShortAndStripsSeparators) {
  ::setenv("USERPROFILE", " /home/ann/ ", 1);
  ::setenv("HOME", "C:", 1);
  // The first value is trimmed and loses its final slash; the second, "C:", is too short to be a
  // home and would shorten nearly every Windows path.
  EXPECT_EQ(home_candidates(), std::vector<std::string>{"/home/ann"});
  ::unsetenv("USERPROFILE");
  ::setenv("HOME", "/root", 1);
}

class PayloadFileName : public ::testing::Test {
 protected:
  // Only the folders are made. No payload file exists in these tests, so the decision rests on the
  // command line's text.
  void SetUp() override {
    temp_ = std::filesystem::temp_directory_path() / ("caller-" + std::to_string(::getpid()));
    std::filesystem::create_directories(temp_ / "sub");
  }
  void TearDown() override { std::filesystem::remove_all(temp_); }
  std::filesystem::path temp_;
};

TEST_F(PayloadFileName, FoundAfterLiteralPathWhenItQualifies) {
  const std::string file = (temp_ / "cursor-hook-payload-12.json").string();
  const std::string t = temp_.string();
  struct Case {
    std::string cmdline;
    std::optional<std::string> want;
  };
  // The switch matches in any letter case and needs a quote after it, but the closing quote may be
  // missing. The file must sit directly in the temp folder; the path through sub/.. names the same
  // file and is still refused.
  const Case cases[] = {
      {"pwsh -LiteralPath '" + file + "' -x", file},
      {"pwsh -literalpath \"" + file + "\"", file},
      {"pwsh -LITERALPATH   '" + file, file},
      {"pwsh -LiteralPath " + file, std::nullopt},
      {"pwsh '" + file + "'", std::nullopt},
      {"pwsh -LiteralPath '" + t + "/sub/cursor-hook-payload-12.json'", std::nullopt},
      {"pwsh -LiteralPath '" + t + "/cursor-hook-payload-12.txt'", std::nullopt},
      {"pwsh -LiteralPath '" + t + "/sub/../cursor-hook-payload-12.json'", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cursor_payload_file(c.cmdline, t), c.want) << c.cmdline;
  // A temp folder written with a trailing separator still matches.
  EXPECT_EQ(cursor_payload_file("-literalpath '" + file + "'", t + "/"), file);
}

TEST(IdentifyCaller, WalksAtMostEightAncestors) {
  // Static, so the lambdas below can use it without capturing anything.
  static std::map<platform::ProcessId, std::string> images;
  images = {{2, "/usr/bin/node"}, {3, "C:\\Apps\\Cursor.exe"}};
  // Processes 2 to 19 all have images, so the chain offers 18 ancestors and only the limit can
  // stop the walk.
  for (platform::ProcessId p = 4; p < 20; ++p) images[p] = "/bin/sh";
  ProcessView view;
  view.parent = [](platform::ProcessId p) -> std::optional<platform::ProcessId> { return p + 1; };
  view.image = [](platform::ProcessId p) -> std::optional<std::string> {
    const auto it = images.find(p);
    if (it == images.end()) return std::nullopt;
    return it->second;
  };
  view.cmdline = [](platform::ProcessId p) -> std::optional<std::string> {
    // Only the direct parent has a command line, which shows whose line is reported.
    if (p != 2) return std::nullopt;
    return std::string("node /home/ann/x.js\nrun");
  };
  const auto caller = identify_caller(1, view, {"/home/ann"}, "/tmp");
  ASSERT_EQ(caller.ancestors.size(), max_ancestors);
  EXPECT_EQ(caller.parent, "node");
  EXPECT_EQ(caller.grandparent, "Cursor.exe");
  EXPECT_EQ(caller.parent_id, 2);
  // The line feed has become a blank here, but the home folder stays; only the logged form below
  // shortens it.
  EXPECT_EQ(caller.full_cmdline, "node /home/ann/x.js run");
  EXPECT_EQ(caller.cmdline, "node ~/x.js run");
  EXPECT_FALSE(caller.payload_file.has_value());

  // A run that names only its parent and grandparent walks no further.
  const auto near = identify_caller(1, view, {"/home/ann"}, "/tmp", logged_ancestors);
  EXPECT_EQ(near.ancestors, (std::vector<std::string>{"node", "Cursor.exe"}));
  EXPECT_EQ(near.parent, "node");
  EXPECT_EQ(near.grandparent, "Cursor.exe");
  EXPECT_EQ(near.cmdline, "node ~/x.js run");

  // A parent whose image cannot be read leaves everything at "none".
  const auto none = identify_caller(100, view, {}, "/tmp");
  EXPECT_TRUE(none.ancestors.empty());
  EXPECT_EQ(none.parent, "none");
  EXPECT_EQ(none.grandparent, "none");
  EXPECT_EQ(none.cmdline, "none");
}

TEST(IdentifyCaller, ReadsOnlyCommandLinesAndImagePathsThatFitTheQuery) {
  // Process 1's parent is 2, whose parent is 3; the test sets what they show.
  static std::string parent_image, grandparent_image, parent_cmdline;
  ProcessView view;
  view.parent = [](platform::ProcessId p) -> std::optional<platform::ProcessId> {
    // Gives the chain 1, 2, 3, after which process 3 names itself and must not be added again.
    if (p < 3) return p + 1;
    return p;  // the walk ends where a process names itself
  };
  view.image = [](platform::ProcessId p) -> std::optional<std::string> {
    return p == 2 ? parent_image : grandparent_image;
  };
  view.cmdline = [](platform::ProcessId) -> std::optional<std::string> { return parent_cmdline; };
  const std::string grin = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    const char* name;
    std::string parent, grandparent, cmdline;
    std::vector<std::string> ancestors;
    std::string full;
  };
  // Lengths count in UTF-16 units: 3999 letters plus the emoji make 4001, one over the limit of
  // 4000. A path of 519 units passes and 520 does not. An image that fails ends the walk but keeps
  // the ancestors already found, and leaves the parent's command line alone.
  const Case cases[] = {
      {"command line of 4000 units", "/bin/node", "/bin/sh", std::string(4000, 'a'), {"node", "sh"},
       std::string(4000, 'a')},
      {"command line of 4001 units", "/bin/node", "/bin/sh", std::string(4001, 'a'), {"node", "sh"}, "none"},
      {"wide characters count twice", "/bin/node", "/bin/sh", std::string(3999, 'a') + grin, {"node", "sh"},
       "none"},
      {"empty command line", "/bin/node", "/bin/sh", "", {"node", "sh"}, "none"},
      {"image path of 519 units", "/" + std::string(518, 'n'), "/bin/sh", "x", {std::string(518, 'n'), "sh"}, "x"},
      {"image path of 520 units ends the walk", "/bin/node", "/" + std::string(519, 'g'), "x", {"node"}, "x"},
      {"image path without a name ends the walk", "/bin/node", "/usr/bin/ ", "x", {"node"}, "x"},
  };
  for (const auto& c : cases) {
    parent_image = c.parent;
    grandparent_image = c.grandparent;
    parent_cmdline = c.cmdline;
    const auto caller = identify_caller(1, view, {}, "/tmp");
    EXPECT_EQ(caller.ancestors, c.ancestors) << c.name;
    EXPECT_EQ(caller.full_cmdline, c.full) << c.name;
    // A refused command line must not reach the log in shortened form either.
    if (c.full == "none") {
      EXPECT_EQ(caller.cmdline, "none") << c.name;
    }
  }
}

}  // namespace
}  // namespace tamboa::hook_mode
