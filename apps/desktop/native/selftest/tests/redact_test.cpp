/*
 * Pins down what redact_report hides and, just as much, what it leaves alone. Most tests hand
 * check a table of texts with their expected results, redacted against one shared ReportPrivacy or
 * one given for that table. Many cases come in pairs on either side of a limit, so a pattern made
 * wider or narrower shows up as a failure. The last test takes the user names from the running
 * system instead.
 */
#include "desktop/native/selftest/redact.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace tamboa::selftest {
namespace {

const ReportPrivacy privacy{"/tmp/tamboa-selftest-claude-1", {"ann"}};

struct Case {
  const char* name;
  std::string text;
  std::string redacted;
};

// Uses EXPECT, so one failing case does not hide the rest; the case's name tells which one it was.
void check(const std::vector<Case>& cases, const ReportPrivacy& with = privacy) {
  for (const auto& c : cases) EXPECT_EQ(redact_report(c.text, with), c.redacted) << c.name;
}

// The prefixes match inside a word as well, so "mask-on" loses its "sk-on". What ends a key stays
// in the text and is judged again: in "sk-abc/def" the key stops at the slash, and "/def" then
// goes as a path.
TEST(Redaction, KeyLikeWordsAndBearerTokens) {
  check({
      {"bearer header", "Authorization: Bearer abc.def-123, next", "Authorization: [redacted], next"},
      {"bearer in capitals to the end", "BEARER tok123", "[redacted]"},
      {"sk- up to a semicolon", "key sk-abc123;rest", "key [redacted];rest"},
      {"a backslash ends the key", "sk-abc\\def", "[redacted]\\def"},
      {"a slash ends it and begins a path", "sk-abc/def", "[redacted][path]"},
      {"sk- inside a word", "mask-on", "ma[redacted]"},
      {"tb- inside a word", "atb-x y", "a[redacted] y"},
      {"32 hex digits", "id 0123456789abcdef0123456789abcdef end", "id [redacted] end"},
      {"31 hex digits stay", "id 0123456789abcdef0123456789abcde end", "id 0123456789abcdef0123456789abcde end"},
  });
}

// Length alone does not make a secret: the long word of letters only is longer than the base64 run
// above it, yet stays. A bare "eyJ" at the start of a word is not enough either.
TEST(Redaction, TokenShapesOfCommonServices) {
  check({
      {"GitHub token", "token ghp_abcDEF123456 x", "token [redacted] x"},
      {"GitHub fine-grained token", "github_pat_11AB_cd x", "[redacted] x"},
      {"Slack token", "xoxb-123-abc x", "[redacted] x"},
      {"JSON web token", "t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln x", "t [redacted] x"},
      {"base64 run of 40", "k=QWxhZGRpbjpvcGVuIHNlc2FtZQ1234567890abc x", "k=[redacted] x"},
      {"a long word of letters only stays", "Pneumonoultramicroscopicsilicovolcanoconiosis",
       "Pneumonoultramicroscopicsilicovolcanoconiosis"},
      {"eyJ alone stays", "eyJump", "eyJump"},
  });
}

// The part before the "@" is matched for at most 64 characters: of the 70 in the third case, the
// first 6 stay. The ending needs more than one character after the dot.
TEST(Redaction, MailAddresses) {
  check({
      {"usual form", "mail ann.lee@example.com now", "mail [redacted] now"},
      {"one character after the dot", "write bob@example.c", "write bob@example.c"},
      {"70 name characters", "abcdef" + std::string(64, 'x') + "@example.com", "abcdef[redacted]"},
      {"a closing bracket ends it", "[bob@example.org] x", "[[redacted]] x"},
  });
}

// Inside the test folder, a path loses only what stands before the folder's name. The folder is
// matched without regard to case but shown as written, and as a whole component, so
// "...-claude-10" does not pass for "...-claude-1". One match takes at most 260 characters: the
// long path has 301, which leaves 41.
TEST(Redaction, PathsOutsideTheTestFolderGoAndInsideItShowFromItsName) {
  const std::string long_path = "/" + std::string(300, 'x');
  check({
      {"drive C profile", "C:\\Users\\ann\\proj\\a.txt done", "[path] done"},
      {"drive E", "E:\\data\\x", "[path]"},
      {"drive with a slash", "see e:/x/y", "see [path]"},
      {"home folder at the end", "see /home/ann/x", "see [path]"},
      {"network path", "\\\\server\\share x", "[path] x"},
      {"inside the test folder", "/tmp/tamboa-selftest-claude-1/note.txt ok", "tamboa-selftest-claude-1/note.txt ok"},
      {"the test folder in capitals", "/TMP/TAMBOA-SELFTEST-CLAUDE-1", "TAMBOA-SELFTEST-CLAUDE-1"},
      {"a sibling of the test folder", "/tmp/tamboa-selftest-claude-10/x", "[path]"},
      {"elsewhere in the temporary folder", "/tmp/other/x", "[path]"},
      {"quoted", "\"/etc/passwd\" read", "\"[path]\" read"},
      {"longer than 260 characters", long_path, "[path]" + std::string(41, 'x')},
      {"a web address", "https://x.org/a", "https:[path]"},
  });
  // With an empty test folder no path is exempt, so even this one is hidden.
  check({{"no test folder", "/tmp/tamboa-selftest-claude-1/note.txt", "[path]"}}, {"", {"ann"}});
}

// A name counts only as a whole word, in any case. One-letter names are skipped, since they would
// blank ordinary words such as "a".
TEST(Redaction, TheUsersNameWhereverItStandsAsAWord) {
  check({
      {"a word", "ann's agent", "[redacted]'s agent"},
      {"capitals before a hyphen", "ANN-laptop", "[redacted]-laptop"},
      {"inside a longer name", "joanna", "joanna"},
  });
  check({{"a one-letter name is left alone", "a b", "a b"}}, {"/tmp/x", {"a"}});
}

// The first three cases have the form of texts that step_texts produces, which must reach the
// report readable. The broken byte shows that invalid UTF-8 passes through as it is.
TEST(Redaction, TextWithNothingToHideIsUnchanged) {
  check({
      {"hook sentence", "Hook called by Claude Code 2.1.139.", "Hook called by Claude Code 2.1.139."},
      {"restart sentence", "Hook not called \u2014 agent config not loaded, restart the agent.",
       "Hook not called \u2014 agent config not loaded, restart the agent."},
      {"log line", "hook agent=claude version=2.1.139 kind=called", "hook agent=claude version=2.1.139 kind=called"},
      {"a broken byte", "x\xff y", "x\xff y"},
      {"empty", "", ""},
  });
}

TEST(Redaction, TheRunningUsersNamesComeFromTheSystem) {
  ::setenv("USER", "zed-user", 1);
  // USER has to be set before this call, which is where the names are collected.
  const ReportPrivacy found = report_privacy("/tmp/f");
  EXPECT_EQ(found.test_folder, "/tmp/f");
  EXPECT_NE(std::find(found.user_names.begin(), found.user_names.end(), "zed-user"), found.user_names.end());
  // This form gets only the folder, so the name can be hidden only if the call looks up the user
  // names itself.
  EXPECT_EQ(redact_report("by zed-user.", std::filesystem::path("/tmp/f")), "by [redacted].");
}

}  // namespace
}  // namespace tamboa::selftest
