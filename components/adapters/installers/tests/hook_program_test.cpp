/*
 * Checks how the command line that starts the hook program is chosen and how the program file gets
 * to where that command points. A program folder whose path needs no quoting is used directly;
 * otherwise the program is copied to the data folder and the copy is named, with a quoted path as
 * the last resort. The text helpers beneath this are tested on their own: plain-path check,
 * quoting, reading the program back out of a command, and replacing file names. The last test
 * applies them to a settings file that still runs the desktop program.
 */
#include "adapters/installers/hook_program.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "installer_home.hpp"

namespace tamboa::hookbin {
namespace {

namespace fs = std::filesystem;
using K = AgentKind;

class HookProgram : public installers_test::InstallerHome {
 protected:
  // A desktop program with its hook program beside it.
  HookProgramOptions program_in(const fs::path& folder) {
    put(folder / "tam-boa-desktop", "desktop");
    put(folder / "tam-boa-hook", "hook v1");
    // The callable answers with no value in all tests that use these options.
    return {folder / "tam-boa-desktop", [] { return std::optional<std::string>(); }};
  }
  fs::path data() const { return home / ".local" / "share"; }
};

// Kinds of one agent share its id: codex_app gives codex and cursor_cli gives cursor. For grok the
// plain form is the bare path with no -e, while the quoted form in the next test does carry "-e
// grok".
TEST_F(HookProgram, PlainFormForAPlainPath) {
  const auto options = program_in(home / "opt" / "tamboa");
  const std::string hook = (home / "opt" / "tamboa" / "tam-boa-hook").string();
  const struct {
    K kind;
    std::string command;
  } rows[] = {
      {K::codex, hook + " -e codex"},   {K::codex_app, hook + " -e codex"}, {K::cursor_cli, hook + " -e cursor"},
      {K::claude, hook + " -e claude"}, {K::kilo, hook + " -e kilo"},       {K::grok, hook},
  };
  for (const auto& row : rows) EXPECT_EQ(*hook_command(row.kind, options), row.command);
  EXPECT_FALSE(fs::exists(data() / "TamBoa")) << "no copy is made";
}

// The choice goes in steps: the program's own folder, then the copy, then the folder path in
// quotes. The blank in "Tam Boa" rules out the first step, and the apostrophe in both paths at the
// end rules out the second as well.
TEST_F(HookProgram, AFolderWithABlankUsesTheCopy) {
  const auto options = program_in(home / "opt" / "Tam Boa");
  const fs::path copy = data() / "TamBoa" / "bin" / "tam-boa-hook";
  EXPECT_EQ(*hook_command(K::codex, options), copy.string() + " -e codex");
  EXPECT_EQ(testing::read_bytes(copy), "hook v1");
  EXPECT_EQ(testing::mode_of(copy), 0755u);
  // Grok never uses the copy: the program-folder path, quoted for sh.
  EXPECT_EQ(*hook_command(K::grok, options), "'" + (home / "opt" / "Tam Boa" / "tam-boa-hook").string() + "' -e grok");
  // TAM_BOA_HOOK_BIN names the copy.
  ::setenv("TAM_BOA_HOOK_BIN", (home / "hooks" / "h").c_str(), 1);
  EXPECT_EQ(*hook_command(K::gemini, options), (home / "hooks" / "h").string() + " -e gemini");
  // A copy that cannot stand unquoted either: the program-folder path quoted,
  // an apostrophe as '\''.
  ::setenv("TAM_BOA_HOOK_BIN", (home / "it's here" / "h").c_str(), 1);
  const auto odd = program_in(home / "it's");
  // The shell cannot escape an apostrophe inside single quotes, so the quoted text is closed, an
  // escaped apostrophe added, and the quotes opened again.
  EXPECT_EQ(*hook_command(K::codex, odd), "'" + (home / "it'\\''s" / "tam-boa-hook").string() + "' -e codex");
  ::unsetenv("TAM_BOA_HOOK_BIN");
}

// copy_if_changed compares contents, so calling it repeatedly is harmless, and a missing source
// leaves the existing copy as it is.
TEST_F(HookProgram, TheCopyIsRewrittenOnlyWhenItsBytesDiffer) {
  const fs::path source = home / "src" / "tam-boa-hook";
  const fs::path target = data() / "TamBoa" / "bin" / "tam-boa-hook";
  put(source, "v1");
  copy_if_changed(source, target);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  copy_if_changed(source, target);
  struct stat same {};
  ASSERT_EQ(::stat(target.c_str(), &same), 0);
  // Replacing the target by a new file would show as another inode number, even with equal bytes.
  EXPECT_EQ(same.st_ino, before.st_ino) << "equal bytes: not rewritten";
  testing::write_bytes(source, "v2");
  copy_if_changed(source, target);
  EXPECT_EQ(testing::read_bytes(target), "v2");
  copy_if_changed(home / "missing", target);
  EXPECT_EQ(testing::read_bytes(target), "v2");
}

// Set-up follows the same rule as hook_command: a copy appears only when the program's folder is
// not a plain path.
TEST_F(HookProgram, PlacementAtSetUp) {
  place_hook_program(program_in(home / "opt" / "tamboa"));
  EXPECT_FALSE(fs::exists(data() / "TamBoa"));
  place_hook_program(program_in(home / "opt" / "Tam Boa"));
  EXPECT_TRUE(fs::exists(data() / "TamBoa" / "bin" / "tam-boa-hook"));
}

TEST(HookProgramText, PlainPathsAndCandidates) {
  EXPECT_TRUE(plain_path("/home/ann/.local/share/TamBoa/bin/tam-boa-hook"));
  EXPECT_TRUE(plain_path("/a/b+c_d-e.f"));
  // Each of these would be split, expanded or misread if left unquoted, or is outside ASCII; the
  // empty path is refused too.
  for (const char* p : {"", "/a b", "/a'b", "/a$b", "/a;b", "/a\\b", "/ä"}) EXPECT_FALSE(plain_path(p)) << p;
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
  // The first plain path wins: the empty one and "/a b" are passed over, "/c" is taken and "/d" is
  // not reached. If none is plain, the result is empty.
  EXPECT_EQ(*command_from_paths("pi", {"", "/a b", "/c", "/d"}), "/c -e pi");
  EXPECT_FALSE(command_from_paths("pi", {"", "/a b", "", "/x y"}));
  EXPECT_EQ(short_path("/x/y"), "/x/y");
}

// Undoes the quoting of shell_quote. Neighbouring pieces are joined until an unquoted blank, so
// '/a'\'''\''b' reads as /a, an apostrophe, an empty piece, an apostrophe and b, giving /a''b.
TEST(HookProgramText, TheProgramACommandRuns) {
  const struct {
    const char* command;
    const char* program;
  } rows[] = {
      {"/opt/tamboa/tam-boa-hook -e codex", "/opt/tamboa/tam-boa-hook"},
      {"  /opt/tamboa/tam-boa-hook", "/opt/tamboa/tam-boa-hook"},
      {"\"/opt/Tam Boa/tam-boa-hook\" -e claude", "/opt/Tam Boa/tam-boa-hook"},
      {"'/opt/Tam Boa/tam-boa-hook' -e grok", "/opt/Tam Boa/tam-boa-hook"},
      {"'/home/it'\\''s/tam-boa-hook' -e codex", "/home/it's/tam-boa-hook"},
      {"'/a'\\'''\\''b' -e pi", "/a''b"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(command_program(row.command), row.program) << row.command;
}

// A match needs a word boundary on both sides: a hyphen before the name will do, the letters in
// "mytam-boa-desktop.exe" will not. Case is ignored, and a name followed by a path separator is a
// folder and stays.
TEST(HookProgramText, FileNamesReplacedAsWholeWords) {
  const struct {
    const char* text;
    const char* out;
  } rows[] = {
      {"C:\\Apps\\TamBoa\\tam-boa-desktop.exe -e claude", "C:\\Apps\\TamBoa\\TAM-BO~1.EXE -e claude"},
      {"x-tam-boa-desktop.exe, y", "x-TAM-BO~1.EXE, y"},
      {"mytam-boa-desktop.exe", "mytam-boa-desktop.exe"},
      {"TAM-BOA-DESKTOP.EXE", "TAM-BO~1.EXE"},
      {"C:\\tam-boa-desktop.exe\\tam-boa-desktop.exe -e x", "C:\\tam-boa-desktop.exe\\TAM-BO~1.EXE -e x"},
  };
  for (const auto& row : rows) EXPECT_EQ(replace_file_name(row.text, "tam-boa-desktop.exe", "TAM-BO~1.EXE"), row.out);
  // Only the file name: a folder of that name stays.
  EXPECT_EQ(replace_file_name("/opt/tam-boa-desktop/tam-boa-desktop -e claude", "tam-boa-desktop", "tam-boa-hook"),
            "/opt/tam-boa-desktop/tam-boa-hook -e claude");
  EXPECT_EQ(replace_file_name("/opt/tam-boa-desktop.d/x", "tam-boa-desktop", "tam-boa-hook"), "/opt/tam-boa-desktop.d/x");
  // Replacing a name by itself leaves the capitals in the text alone.
  EXPECT_EQ(replace_file_name("a TAM-BO~1.EXE b", "tam-bo~1.exe", "tam-bo~1.exe"), "a TAM-BO~1.EXE b");
}

// The new file name is taken from the program in the given command, and the result is true only
// when the file was rewritten. A missing settings file gives false and is not created.
TEST_F(HookProgram, ExecutableRenameOfFilesThatRunTheDesktopProgram) {
  const fs::path file = home / ".claude" / "settings.json";
  put(file, "{\"command\": \"/opt/tamboa/tam-boa-desktop -e claude\"}\n");
  const std::string command = "/opt/tamboa/tam-boa-hook -e claude";
  EXPECT_TRUE(hook_exe_for_claude(file, command, config));
  EXPECT_EQ(testing::read_bytes(file), "{\"command\": \"/opt/tamboa/tam-boa-hook -e claude\"}\n");
  EXPECT_FALSE(hook_exe_for_claude(file, command, config)) << "nothing left to rename";
  EXPECT_FALSE(hook_exe_for_claude(file, "\"/opt/x/tam-boa-desktop\" -e claude", config));
  EXPECT_FALSE(hook_exe_for_claude(home / "missing.json", command, config));
  EXPECT_FALSE(fs::exists(home / "missing.json"));
  // In the file the backslashes are doubled, as JSON requires. Only the file name is exchanged, so
  // these escapes stay intact although the command itself has single backslashes.
  put(file, "{\"command\": \"C:\\\\T\\\\tam-boa-desktop.exe -e claude\"}\n");
  EXPECT_TRUE(hook_exe_for_claude(file, "& \"C:\\T\\TAM-BO~2.EXE\" -e claude", config));
  EXPECT_EQ(testing::read_bytes(file), "{\"command\": \"C:\\\\T\\\\TAM-BO~2.EXE -e claude\"}\n");
  // A program folder named like the desktop program is no file to rename.
  const std::string in_opt = "{\"command\": \"/opt/tam-boa-desktop/tam-boa-hook -e claude\"}\n";
  put(file, in_opt);
  EXPECT_FALSE(hook_exe_for_claude(file, "/opt/tam-boa-desktop/tam-boa-hook -e claude", config));
  EXPECT_EQ(testing::read_bytes(file), in_opt);
}

}  // namespace
}  // namespace tamboa::hookbin
