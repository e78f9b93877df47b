/*
 * Pins down the probe: the shell command that writes it, how its content is judged, and what
 * counts as being there at all. The Probe tests work on real files under the fixture's home
 * folder, and one passes the command to a real shell. The last test covers folder_key, which works
 * on path text alone.
 */
#include "desktop/native/selftest/probe.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::selftest {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

class Probe : public testing::TempHome {};

TEST_F(Probe, TheCommandQuotesThePathForTheShell) {
  EXPECT_EQ(*probe_command("/tmp/tamboa-selftest-claude-1"),
            "printf 'tam-boa-ok\\n' > '/tmp/tamboa-selftest-claude-1/note.txt'");
  // Nothing can be escaped inside single quotes, so an apostrophe closes the quote, stands
  // escaped, and opens it again.
  EXPECT_EQ(*probe_command("/tmp/it's here"), "printf 'tam-boa-ok\\n' > '/tmp/it'\\''s here/note.txt'");
  // DEL and U+0085, here as its two UTF-8 bytes, show that the refusal goes beyond the characters
  // below the blank.
  for (const char* path : {"/tmp/a\nb", "/tmp/a\tb", "/tmp/a\x7f", "/tmp/a\xc2\x85"}) {
    const auto refused = probe_command(path);
    EXPECT_FALSE(refused) << path;
    EXPECT_EQ(refused.error(), "The test folder's path holds a control character.");
  }
}

TEST_F(Probe, DashRunsTheCommandInAFolderWithABlankAndAnApostrophe) {
  const fs::path folder = home / "it's a test";
  fs::create_directories(folder);
  const auto command = probe_command(folder);
  ASSERT_TRUE(command);
  testing::ChildSpec spec;
  spec.argv = {"/bin/dash", "-c", *command};
  spec.limit = std::chrono::seconds(10);
  EXPECT_EQ(testing::run_child(spec).exit_code, 0);
  // The command holds a backslash and an "n"; the line break in the file shows that the shell's
  // printf turned them into one.
  EXPECT_EQ(read_bytes(folder / "note.txt"), "tam-boa-ok\n");
  EXPECT_TRUE(read_probe(folder));
  EXPECT_TRUE(probe_exists(folder));
}

TEST_F(Probe, ReadingTrimsWhiteSpaceAndIgnoresLetterCaseOnly) {
  const struct {
    const char* name;
    std::string bytes;
    bool reads;
  } cases[] = {
      {"exact", "tam-boa-ok", true},
      {"upper case with CR LF", "TAM-BOA-OK\r\n", true},
      {"blanks and tabs around", " \t tam-boa-ok \n\n", true},
      {"unicode white space around", "\u3000tam-boa-ok\u00a0", true},
      {"another character after", "tam-boa-ok!", false},
      {"a dot inside", "tam-boa.ok", false},
      {"empty", "", false},
      {"invalid UTF-8 after", "tam-boa-ok\xff", false},
      {"a second line", "tam-boa-ok\nmore", false},
  };
  for (const auto& c : cases) {
    const fs::path folder = home / c.name;
    fs::create_directories(folder);
    write_bytes(folder / "note.txt", c.bytes);
    EXPECT_EQ(read_probe(folder), c.reads) << c.name;
    // Holds for the rejected contents too, even the empty file: existing and matching are separate
    // questions.
    EXPECT_TRUE(probe_exists(folder)) << c.name;
  }
}

// read_probe wants a regular file, while probe_exists accepts any entry of that name. The deny
// step depends on the second, the approve step on the first.
TEST_F(Probe, AMissingFileAFolderOrALinkIsNoProbe) {
  const fs::path missing = home / "missing";
  fs::create_directories(missing);
  EXPECT_FALSE(read_probe(missing));
  EXPECT_FALSE(probe_exists(missing));

  const fs::path folder = home / "folder";
  fs::create_directories(folder / "note.txt");
  EXPECT_FALSE(read_probe(folder));
  EXPECT_TRUE(probe_exists(folder)) << "something of that name is there";

  // A link planted in the shared temporary folder is not followed.
  const fs::path linked = home / "linked";
  fs::create_directories(linked);
  // The target holds the right text, so only the link itself can be the reason for the refusal
  // below.
  write_bytes(home / "elsewhere.txt", "tam-boa-ok");
  fs::create_symlink(home / "elsewhere.txt", linked / "note.txt");
  EXPECT_FALSE(read_probe(linked));
  EXPECT_TRUE(probe_exists(linked));
  fs::remove(home / "elsewhere.txt");
  EXPECT_TRUE(probe_exists(linked)) << "a dangling link still has metadata";
}

// Slashes become backslashes and ASCII letters lower case, while a non-ASCII capital stays as it
// is. "/private" is dropped only as a whole component: "/private/tmp/x" gives "\tmp\x", but
// "/privatex/y" keeps its start.
TEST(FolderKey, SeparatorsCaseAndThePrivatePrefix) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"/tmp/TamBoa-Selftest-X", "\\tmp\\tamboa-selftest-x"},
      {"C:\\Users\\Ann\\Temp", "c:\\users\\ann\\temp"},
      {"/private/tmp/x", "\\tmp\\x"},
      {"/private/", "\\"},
      {"/privatex/y", "\\privatex\\y"},
      {"", ""},
      {"\u00c9/A", "\u00c9\\a"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_key(c.path), c.key) << c.path;
}

}  // namespace
}  // namespace tamboa::selftest
