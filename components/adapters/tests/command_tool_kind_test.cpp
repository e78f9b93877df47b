/*
 * Checks how a tool name and its target text are turned into a ToolKind and a flag telling whether
 * the target stays inside the project. The kind tests feed one table through tool_kind and look
 * only at the kind. The path tests fix the tool to "Bash", vary the project and look only at the
 * flag, sharing expect_inside. A last test compares both results at once.
 */
#include "adapters/command/tool_kind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tamboa {
namespace {

using command::tool_kind;

// The numeric values are pinned, so a new kind must not renumber the existing ones.
TEST(ToolKind, NumbersAreFixed) {
  EXPECT_EQ(static_cast<int>(ToolKind::read_only), 0);
  EXPECT_EQ(static_cast<int>(ToolKind::edit), 1);
  EXPECT_EQ(static_cast<int>(ToolKind::other), 2);
  EXPECT_EQ(static_cast<int>(ToolKind::install), 3);
  EXPECT_EQ(static_cast<int>(ToolKind::network), 4);
  EXPECT_EQ(static_cast<int>(ToolKind::question), 5);
  EXPECT_EQ(static_cast<int>(ToolKind::plan), 6);
  // Checked at compile time: the enum has to keep a one-byte underlying type.
  static_assert(sizeof(ToolKind) == 1);
}

TEST(ToolKind, KeyKeepsAsciiLettersAndDigitsLowerCased) {
  EXPECT_EQ(command::tool_key("Exit_Plan-Mode"), "exitplanmode");
  // Both bytes of each accented letter are dropped while the "t" between them stays, which gives
  // "mcpx9t".
  EXPECT_EQ(command::tool_key(" mcp__X9 \u00e9t\u00e9 "), "mcpx9t");
  EXPECT_EQ(command::tool_key(""), "");
}

TEST(ToolKind, KindFollowsRuleOrder) {
  struct Row {
    std::string tool;
    std::string target;
    ToolKind kind;
  };
  // Order shows in rows that match two rules: "pnpm add x && curl y" is install, not network, and
  // Read on "curl.txt" is network, not read_only. Install phrases ignore case but need exactly one
  // space, so a doubled space or a tab gives other. "curl" must stand as a word: "x-curl" counts,
  // while "xcurl", "curlx" and "wget2" do not.
  const Row rows[] = {
      // Prompt tools ignore their target.
      {"ExitPlanMode", "npm install x", ToolKind::plan},
      {"exit_plan_mode", "curl x", ToolKind::plan},
      {"Plan", "", ToolKind::plan},
      {"AskUserQuestion", "", ToolKind::question},
      {"ask_user", "wget y", ToolKind::question},
      {"Question", "", ToolKind::question},
      // From here on the target counts before the tool.
      {"Read", "npm install", ToolKind::install},
      {"Bash", "python -m pip install q", ToolKind::install},
      {"Bash", "NPM INSTALL left-pad", ToolKind::install},
      {"Bash", "sudo apt-get install jq", ToolKind::install},
      {"Bash", "pnpm add x && curl y", ToolKind::install},
      {"Bash", "npm  install", ToolKind::other},
      {"Bash", "npm\tinstall", ToolKind::other},
      {"Bash", "echo curl", ToolKind::network},
      {"Bash", "x-curl y", ToolKind::network},
      {"Bash", "WGET http://x", ToolKind::network},
      {"Bash", "curlx y", ToolKind::other},
      {"Bash", "xcurl y", ToolKind::other},
      {"Bash", "wget2 y", ToolKind::other},
      {"PowerShell", "Invoke-WebRequest -Uri x", ToolKind::network},
      {"PowerShell", "irm;Invoke-RestMethod", ToolKind::network},
      {"Read", "curl.txt", ToolKind::network},
      {"Web-Fetch", "", ToolKind::network},
      {"web_search", "", ToolKind::network},
      {"Read", "src/a.rs", ToolKind::read_only},
      {"grep", "", ToolKind::read_only},
      {"Glob", "", ToolKind::read_only},
      {"LS", "", ToolKind::read_only},
      {"list_dir", "", ToolKind::read_only},
      {"read_file", "", ToolKind::read_only},
      {"Edit", "a.rs", ToolKind::edit},
      {"Write", "", ToolKind::edit},
      {"MultiEdit", "", ToolKind::edit},
      {"NotebookEdit", "", ToolKind::edit},
      {"apply_patch", "", ToolKind::edit},
      {"str_replace", "", ToolKind::edit},
      {"search_replace", "", ToolKind::edit},
      {"write_to_file", "", ToolKind::other},
      {"view", "", ToolKind::other},
      {"run_terminal_cmd", "ls", ToolKind::other},
      {"Task", "", ToolKind::other},
      {"mcp__x", "", ToolKind::other},
      {"", "", ToolKind::other},
  };
  for (const auto& row : rows) {
    // No project is passed because only the kind is compared here; the flag has its own tests
    // below.
    EXPECT_EQ(tool_kind(row.tool, row.target, std::nullopt).kind, row.kind)
        << row.tool << " / " << row.target;
  }
}

struct InsideRow {
  std::string target;
  bool inside;
};

// Takes a begin and end pointer so that tables of different lengths can share it, and so that one
// table can be rerun with another spelling of the same project.
void expect_inside(std::optional<std::string_view> project, const InsideRow* begin,
                   const InsideRow* end) {
  for (auto* row = begin; row != end; ++row) {
    EXPECT_EQ(tool_kind("Bash", row->target, project).stays_inside, row->inside)
        << "project " << project.value_or("<none>") << " target " << row->target;
  }
}

TEST(ToolKind, StaysInsideWindowsProject) {
  // A target is split into tokens and one outside token is enough for false. The quoted "a b" row
  // splits into a path under the project and a relative "b", so it passes. A ".." segment fails
  // even when the path leads back inside, yet "a...b ..." passes because only exactly two dots
  // count. "proj2" shares the text prefix of "proj" but not the folder.
  const InsideRow rows[] = {
      {"C:\\work\\proj\\a.rs", true},
      {"c:/WORK/PROJ/c.rs", true},
      {"C:\\work\\proj\\", true},
      {"C:\\work\\proj", true},
      {"src\\a.rs", true},
      {"(C:\\work\\proj\\a.rs),", true},
      {"\"C:\\work\\proj\\a b\"", true},  // quotes do not join tokens
      {"cat C:\\work\\proj\\x", true},
      {"D:x", true},
      {"", true},
      {" \t\r\n ", true},
      {"\"\" () ,", true},
      {"C:\\work\\proj2\\a", false},
      {"C:\\work\\pro", false},
      {"D:\\work\\proj\\a", false},
      {"..\\x", false},
      {"src/../x", false},
      {"C:\\work\\proj\\..\\proj\\a", false},
      {"..", false},
      {"~\\x", false},
      {"~/x", false},
      {"~", false},
      {"/c/work", false},
      {"\\\\server\\share\\x", false},
      {"echo hi > C:\\x", false},
      {"ls\u3000C:\\x", false},  // ideographic space separates tokens too
      {"a...b ...", true},
      // What the shell expands may point anywhere.
      {"~x", false},
      {"rm -rf \"%USERPROFILE%\"", false},
      {"del %APPDATA%\\x", false},
      {"type `cd`\\a", false},
  };
  expect_inside("C:\\work\\proj", std::begin(rows), std::end(rows));
  // The same answers must come out for a project written with forward slashes, other letter case
  // and doubled trailing separators.
  expect_inside("c:/work/proj//", std::begin(rows), std::end(rows));
}

TEST(ToolKind, StaysInsidePosixProject) {
  const InsideRow rows[] = {
      {"/home/u/proj", true},
      {"/home/u/proj/src/a.rs", true},
      {"cat /HOME/U/PROJ/x \\home\\u\\proj\\y", true},
      {"src/a.rs -n 3", true},
      {"/home/u/project/a", false},
      {"/home/u", false},
      {"/etc/passwd", false},
      {"cat src/a.rs /tmp/x", false},
      {"./../x", false},
      {"~/proj", false},
      {"~root/x", false},
      {"rm -rf $HOME", false},
      {"rm -rf \"$HOME\"", false},
      {"rm -rf ${HOME}/*", false},
      {"rm -rf '$HOME'", false},
      {"rm -rf $(pwd)/x", false},
      {"rm -rf src/$NAME", false},
      {"rm -rf `pwd`", false},
      {"rm build/x.o", true},
  };
  expect_inside("/home/u/proj/", std::begin(rows), std::end(rows));
}

TEST(ToolKind, WithoutProjectEveryAbsolutePathIsOutside) {
  // Relative targets still count as inside without a project, and "D:x" is treated as one because
  // no separator follows the colon.
  const InsideRow rows[] = {
      {"src/a.rs", true},
      {"echo hi", true},
      {"D:x", true},
      {"", true},
      {"/tmp/x", false},
      {"C:\\x", false},
      {"\\x", false},
      {"../x", false},
  };
  expect_inside(std::nullopt, std::begin(rows), std::end(rows));
  // A project of separators only is no project.
  expect_inside("/", std::begin(rows), std::end(rows));
  // If the separators were trimmed to an empty prefix and then compared, /tmp/x would match as
  // inside; the table demands false.
  expect_inside("\\\\", std::begin(rows), std::end(rows));
  expect_inside("", std::begin(rows), std::end(rows));
}

TEST(ToolKind, KindAndFlagComeTogether) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(tool_kind("Read", "C:\\work\\proj\\a.rs", "C:\\work\\proj"),
            (command::ToolClass{ToolKind::read_only, true}));
  // The two results are independent: "curl" makes the kind network, and /tmp/x, lying outside
  // /home/u/proj, clears the flag.
  EXPECT_EQ(tool_kind("Bash", "curl -o /tmp/x y", "/home/u/proj"),
            (command::ToolClass{ToolKind::network, false}));
}

}  // namespace
}  // namespace tamboa
