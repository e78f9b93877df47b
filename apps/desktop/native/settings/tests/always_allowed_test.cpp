/*
 * Checks the list of permanently allowed commands from three sides: which rows of the file are
 * accepted, what the list, remove and clear commands answer and leave on disk, and how new rules
 * are built from a request. The file tests write raw bytes into a private configuration folder,
 * call the code, then compare both the reply and the bytes left behind. The row tests work on rule
 * lists in memory and touch no file. Several expectations are exact JSON text, so a change in key
 * order or spacing fails them.
 */
#include "desktop/native/settings/always_allowed.hpp"

#include "config_file.hpp"
#include "desktop/native/settings/always_allowed_commands.hpp"
#include "desktop/native/settings/always_allowed_rows.hpp"

namespace tamboa::always_allowed {
namespace {

using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Digests as a command rule stores them (any 64 lower-case hex digits).
const std::string digest_a(64, 'a');
// Also 64 digits long, so it passes the same check as digest_a while naming a different command.
const std::string digest_b = std::string(63, 'b') + "0";

// Builds a row in the object form with an empty addedAt and without the optional time and digest.
// nlohmann::json sorts the keys, so the members stand in another order than the one the program
// writes.
std::string row(std::string_view id, std::string_view agent, std::string_view pattern, std::string_view project) {
  return nlohmann::json{{"id", id}, {"agent", agent}, {"pattern", pattern}, {"project", project}, {"addedAt", ""}}
      .dump();
}

// The base class joins the file name to the configuration folder in SetUp, so file can be used in
// a test body but not in this constructor.
class AlwaysAllowedFile : public settings::testing::ConfigFile {
 protected:
  AlwaysAllowedFile() : ConfigFile(rules_file) {}
  std::string list() {
    const CommandReply reply = always_allowed_list();
    EXPECT_TRUE(reply.ok);
    return reply.body;
  }
};

// Puts each row behind a known good one and counts what loads: two rules if the row is accepted,
// one if it is dropped. The table pins the edges of each field: ids up to 40 hex digits, patterns
// up to 80 bytes, projects up to 1024 characters, times that are whole numbers within 64 bits, and
// digests of exactly 64 lower-case digits.
TEST_F(AlwaysAllowedFile, RowChecks) {
  // Two bytes per letter make this 2048 bytes long, so accepting it shows that the project limit
  // counts characters. The pattern limit counts bytes.
  const std::string project_1024 = repeat("é", 1024);
  const std::string pattern_80 = repeat("ab", 40);
  struct Row {
    const char* name;
    std::string row;
    bool kept;
  };
  const Row rows[] = {
      {"ordinary", row("6553f100", "claude", "npm test", ""), true},
      {"alias agent kept as read", row("1", "Claude Code", "*", "/w"), true},
      {"40 hex digits in both cases", row(repeat("aF", 20), "codex", "x", ""), true},
      {"letter beyond f", row("12g4", "codex", "x", ""), false},
      {"41 digits", row(repeat("a", 41), "codex", "x", ""), false},
      {"empty id", row("", "codex", "x", ""), false},
      {"unknown agent", row("1", "robot", "x", ""), false},
      {"empty pattern", row("1", "codex", "", ""), false},
      {"80-byte pattern, 1024-character project", row("1", "codex", pattern_80, project_1024), true},
      {"81-byte pattern", row("1", "codex", pattern_80 + "c", ""), false},
      {"1025-character project", row("1", "codex", "*", project_1024 + "x"), false},
      {"five-value array", R"(["2","cursor","ls","","Jan 1"])", true},
      {"six-value array", R"(["2","cursor","ls","","Jan 1",7])", true},
      {"array with null time", R"(["2","cursor","ls","","Jan 1",null])", true},
      {"four-value array", R"(["2","cursor","ls",""])", false},
      {"seven-value array", R"(["2","cursor","ls","","Jan 1",7,8])", false},
      {"missing addedAt", R"({"id":"1","agent":"codex","pattern":"x","project":""})", false},
      {"a number where a text belongs", R"({"id":1,"agent":"codex","pattern":"x","project":"","addedAt":""})", false},
      {"negative time", R"({"id":"1","agent":"codex","pattern":"x","project":"","addedAt":"","addedAtUnix":-1})", false},
      {"time with a fraction", R"({"id":"1","agent":"codex","pattern":"x","project":"","addedAt":"","addedAtUnix":1.5})", false},
      {"time with an exponent", R"({"id":"1","agent":"codex","pattern":"x","project":"","addedAt":"","addedAtUnix":1e3})", false},
      {"largest time", R"({"id":"1","agent":"codex","pattern":"x","project":"","addedAt":"","addedAtUnix":18446744073709551615})", true},
      {"time past 64 bits", R"({"id":"1","agent":"codex","pattern":"x","project":"","addedAt":"","addedAtUnix":18446744073709551616})", false},
      {"a key twice", R"({"id":"1","agent":"codex","pattern":"x","project":"","addedAt":"","id":"2"})", false},
      {"a digest", R"({"id":"1","agent":"codex","pattern":"x","project":"/w","addedAt":"","commandSha256":")" +
                       digest_a + R"("})", true},
      {"a digest in upper case", R"({"id":"1","agent":"codex","pattern":"x","project":"","addedAt":"","commandSha256":")" +
                                     std::string(64, 'A') + R"("})", false},
      {"a digest of 63 digits", R"({"id":"1","agent":"codex","pattern":"x","project":"","addedAt":"","commandSha256":")" +
                                    std::string(63, 'a') + R"("})", false},
      {"a digest that is no text", R"({"id":"1","agent":"codex","pattern":"x","project":"","addedAt":"","commandSha256":7})", false},
      {"a text row", R"("codex")", false},
  };
  const std::string good = row("abc", "codex", "git status", "");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // One bad row never costs the others.
    put("[" + good + ",\n " + r.row + "\t]\r\n");
    const auto rules = load_rules(config);
    // The fatal form stops before front() could be called on an empty list.
    ASSERT_EQ(rules.size(), r.kept ? 2u : 1u);
    EXPECT_EQ(rules.front().pattern, "git status");
  }
}

// Both row forms and any member order are read, and one fixed form is written. A null time counts
// as absent and its key is left out. The doubled key inside "extra" does no harm, while a doubled
// key of the row itself drops the row in RowChecks.
TEST_F(AlwaysAllowedFile, ListWritesTheFileForm) {
  put(R"([["1","codex","ls","","Jan 1"],{"addedAtUnix":null,"extra":{"id":"x","id":"y"},"addedAt":"Mar 7",
          "project":"/w","pattern":"*","agent":"claude","id":"2"},
          {"id":"3","agent":"grok","pattern":"a\"b\\c\u0001é","project":"","addedAt":"","addedAtUnix":5}])");
  EXPECT_EQ(list(), R"([{"id":"1","agent":"codex","pattern":"ls","project":"","addedAt":"Jan 1"},)"
                    R"({"id":"2","agent":"claude","pattern":"*","project":"/w","addedAt":"Mar 7"},)"
                    R"({"id":"3","agent":"grok","pattern":"a\"b\\c\u0001é","project":"","addedAt":"","addedAtUnix":5}])");
  // The next save drops the extra key and the array form.
  ASSERT_TRUE(always_allowed_remove("ff").ok);
  // Removing "ff" matches no row but still saves, which is what rewrites the file. The saved bytes
  // equal the listed text, so both come out in the same form.
  EXPECT_EQ(read_bytes(file), list());
}

// These texts are either no valid JSON (cut off, trailing text, a byte-order mark, a NUL byte, 300
// nested arrays) or valid JSON that is not a list, such as {} and null. Each lists as empty, and
// since listing does not save, the person's damaged file stays as it was.
TEST_F(AlwaysAllowedFile, UnreadableFilesListEmpty) {
  for (const std::string& bytes : std::vector<std::string>{"{}", "[", R"([{"id":"1"})", "[] x", "\xEF\xBB\xBF[]", "", "null",
                                  std::string("[]\0", 3), repeat("[", 300) + repeat("]", 300)}) {
    put(bytes);
    EXPECT_EQ(list(), "[]") << bytes;
    EXPECT_EQ(read_bytes(file), bytes);  // reading leaves it alone
  }
  std::filesystem::remove(file);
  EXPECT_EQ(list(), "[]");
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Clear and remove both save even when there was nothing to change, so each creates the file with
// an empty list. A removal that matches nothing is still a success, and its reply body is the JSON
// text null.
TEST_F(AlwaysAllowedFile, CommandsOnAMissingFile) {
  ASSERT_TRUE(always_allowed_clear().ok);
  EXPECT_EQ(read_bytes(file), "[]");
  std::filesystem::remove(file);
  const CommandReply removed = always_allowed_remove("ab12");
  EXPECT_TRUE(removed.ok);
  EXPECT_EQ(removed.body, "null");
  EXPECT_EQ(read_bytes(file), "[]");
}

// Ids are compared exactly, with no trimming and no folding of case. An id that is not plain hex
// is refused with an error, unlike a well-formed one that is absent, which succeeds.
TEST_F(AlwaysAllowedFile, Remove) {
  // Ids may repeat in a file, here under two agents, so removal has to go through the whole list
  // and not stop at the first match.
  put("[" + row("ab", "codex", "a", "") + "," + row("AB", "codex", "b", "") + "," + row("ab", "claude", "c", "") +
      "," + row("cd", "codex", "d", "") + "]");
  for (const char* bad : {"", "xyz", "ab ", " ab", "abg"}) {
    const CommandReply reply = always_allowed_remove(bad);
    EXPECT_FALSE(reply.ok) << bad;
    EXPECT_EQ(reply.body, "That permission is not on the list.");
  }
  const CommandReply reply = always_allowed_remove("ab");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  const auto rules = load_rules(config);
  ASSERT_EQ(rules.size(), 2u);  // both "ab" rows went; "AB" is another id
  EXPECT_EQ(rules[0].id, "AB");
  EXPECT_EQ(rules[1].id, "cd");
  ASSERT_TRUE(always_allowed_clear().ok);
  EXPECT_EQ(read_bytes(file), "[]");
}

// A save replaces the whole file, so text that could not be read is first kept under another name.
// Otherwise adding one rule to a damaged list would destroy what the person had.
TEST_F(AlwaysAllowedFile, DamagedFileIsMovedAsideAndLoggedBeforeASave) {
  const std::string damaged = "[" + row("ab", "codex", "a", "") + ",{broken";
  put(damaged);
  EXPECT_EQ(list(), "[]");
  EXPECT_EQ(add_rule(config, {"codex", "", "npm test", "", digest_a}, 1'700'000'000), AddOutcome::added);
  EXPECT_EQ(read_bytes(config / "always-allowed.json.bad"), damaged);
  ASSERT_EQ(load_rules(config).size(), 1u);
  EXPECT_NE(dorvel_log().find("always-allowed.json.bad"), std::string::npos);

  // The second damaged file goes to .bad.2 because .bad is taken; the earlier copy must not be
  // overwritten. Valid JSON that is not a list counts as damaged too.
  put("{\"not\":\"a list\"}");
  ASSERT_TRUE(always_allowed_clear().ok);
  EXPECT_EQ(read_bytes(config / "always-allowed.json.bad.2"), "{\"not\":\"a list\"}");
  EXPECT_EQ(read_bytes(file), "[]");
}

TEST_F(AlwaysAllowedFile, SaveFailsWithTheTranslatedText) {
  std::filesystem::create_directories(home);
  // A plain file at the folder's path makes saving fail without relying on permissions, which
  // would not stop a test run as root.
  write_bytes(config, "a file where the folder belongs");
  const auto error = save_rules(config, {});
  EXPECT_EQ(error, "That permission could not be saved.");
  EXPECT_EQ(always_allowed_clear().body, "That permission could not be saved.");
}

// Time 0 stands for an unknown time and gives an empty text, while one second later is already
// "Jan 1". The other days cover a leap day, the day after a leap February has passed (Mar 7) and
// the last second of a year.
TEST(AlwaysAllowedRows, AddedAtAndIds) {
  const std::pair<std::uint64_t, const char*> days[] = {
      {0, ""}, {1, "Jan 1"}, {1'700'000'000, "Nov 14"}, {951'782'400, "Feb 29"}, {1'709'769'600, "Mar 7"},
      {4'102'444'799, "Dec 31"},
  };
  for (const auto& [now, want] : days) EXPECT_EQ(added_at_text(now), want) << now;
  // No date is expected for the largest value, just that the conversion copes with it and gives
  // some text.
  EXPECT_FALSE(added_at_text(UINT64_MAX).empty());

  std::vector<AlwaysAllowed> rules;
  // Each new id is made against the rules collected so far, so the loop checks that 200 ids in a
  // row stay distinct as the list grows.
  for (int i = 0; i < 200; ++i) {
    AlwaysAllowed rule;
    rule.id = new_rule_id(rules);
    ASSERT_EQ(rule.id.size(), 8u);
    ASSERT_EQ(rule.id.find_first_not_of("0123456789abcdef"), std::string::npos);
    for (const auto& other : rules) ASSERT_NE(other.id, rule.id);
    rules.push_back(rule);
  }
}

// Control characters are dropped without a space in their place, so "npm\ttest" joins into
// "npmtest"; outer spaces and trailing question marks go too. The cut to 80 bytes falls between
// characters: 60 two-byte letters keep 40, and 30 three-byte ones keep 26, which is 78 bytes,
// since a 27th would make 81. After 79 ASCII letters a two-byte letter no longer fits and is left
// out whole.
TEST(AlwaysAllowedRows, CommandPatterns) {
  const std::string long_ascii = repeat("a", 100);
  const std::string long_cyrillic = repeat("ж", 60);  // 2 bytes each
  const std::pair<std::string, std::string> rows[] = {
      {"npm test?", "npm test"},
      {"  npm\ttest ?? ", "npmtest"},
      {"ls \u0085\u009f-la", "ls -la"},
      {"???", ""},
      {"\n\r", ""},
      {long_ascii, repeat("a", 80)},
      {long_cyrillic, repeat("ж", 40)},
      {repeat("a", 79) + "ж", repeat("a", 79)},
      {"  " + repeat("日", 30), repeat("日", 26)},
  };
  for (const auto& [text, want] : rows) {
    const std::string got = command_pattern(text);
    EXPECT_EQ(got, want) << text;
    EXPECT_LE(got.size(), max_pattern_bytes);
  }
}

// The request's values are, in order, the agent, the folder, the command text, the home folder and
// the digest. A usable folder gives a rule with pattern "*" and the command text is ignored;
// otherwise a digest is needed and the rule covers one command. No rule comes back when an equal
// one is already in the list, so the order of the push_back calls matters to the checks below
// them.
TEST(AlwaysAllowedRows, FolderAndCommandRules) {
  std::vector<AlwaysAllowed> rules;
  auto folder = make_rule(rules, {"Claude Code", "  C:\\Work\\  ", "ignored"}, 1'700'000'000);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->agent, "claude");
  EXPECT_EQ(folder->pattern, "*");
  EXPECT_EQ(folder->project, "C:\\Work\\");
  EXPECT_EQ(folder->added_at, "Nov 14");
  EXPECT_EQ(folder->added_at_unix, 1'700'000'000u);
  EXPECT_TRUE(rule_is_valid(*folder));
  rules.push_back(*folder);

  // Case, slash direction and a trailing slash do not count when Windows folders are compared,
  // although the stored project keeps them. The compare is of whole folders, so c:/workshop is not
  // taken for c:/work.
  EXPECT_FALSE(make_rule(rules, {"claude", "c:/work", ""}, 5));   // the same folder
  EXPECT_TRUE(make_rule(rules, {"codex", "c:/work", ""}, 5));     // another agent
  EXPECT_TRUE(make_rule(rules, {"claude", "c:/workshop", ""}, 5));
  EXPECT_FALSE(make_rule(rules, {"robot", "/w", "ls"}, 5));

  const auto at_zero = make_rule(rules, {"codex", "", "npm test?", "", digest_a}, 0);
  ASSERT_TRUE(at_zero);
  EXPECT_EQ(at_zero->pattern, "npm test");
  EXPECT_EQ(at_zero->project, "");
  EXPECT_EQ(at_zero->command_sha256, digest_a);
  EXPECT_EQ(at_zero->added_at, "");
  EXPECT_EQ(at_zero->added_at_unix, 0u);
  EXPECT_TRUE(rule_is_valid(*at_zero));
  rules.push_back(*at_zero);
  // The same digest in the same folder is the same rule, whatever the pattern.
  EXPECT_FALSE(make_rule(rules, {"codex", "", "npm test", "", digest_a}, 1));
  // The folder " " is trimmed to the empty one, so folder and digest both match the stored rule.
  EXPECT_FALSE(make_rule(rules, {"codex", " ", "npm Test", "", digest_a}, 1));
  EXPECT_TRUE(make_rule(rules, {"codex", "", "npm test", "", digest_b}, 1));
  EXPECT_TRUE(make_rule(rules, {"codex", "/", "npm test", "", digest_a}, 1));
  EXPECT_FALSE(make_rule(rules, {"codex", "", " ?? ", "", digest_b}, 1));
  // Without the whole text's digest a command rule would hold for any
  // command its 80 characters start.
  EXPECT_FALSE(make_rule(rules, {"codex", "", "make"}, 1));
  EXPECT_FALSE(make_rule(rules, {"codex", "", "make", "", "not a digest"}, 1));

  // A folder that cannot be a folder rule makes a command rule for that
  // folder instead; one too long to store makes none.
  const auto root = make_rule(rules, {"codex", " / ", "make", "", digest_b}, 1);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->pattern, "make");
  EXPECT_EQ(root->project, "/");
  EXPECT_EQ(root->command_sha256, digest_b);
  // The home folder is recognised despite the trailing slash, and a rule for everything below it
  // is not made.
  const auto home = make_rule(rules, {"claude", "/home/me/", "Edit settings.json?", "/home/me", digest_b}, 1);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->pattern, "Edit settings.json");
  EXPECT_EQ(home->project, "/home/me/");
  const auto control = make_rule(rules, {"codex", "/w\n/x", "make", "", digest_b}, 1);
  ASSERT_TRUE(control);
  EXPECT_EQ(control->pattern, "make");
  EXPECT_EQ(control->project, "/w\n/x");
  EXPECT_FALSE(make_rule(rules, {"codex", repeat("d", 1025), "make", "", digest_b}, 1));
}

// The command is 201 bytes long: 5 for "echo ", 15 times 13, and the question mark. The first 80
// bytes hold "echo ", five whole words and five letters of the next, so the cut ends on a whole
// letter. A split letter would break the UTF-8 of the saved file and the rule would be lost on
// load.
TEST_F(AlwaysAllowedFile, NonAsciiCommandRuleSurvivesLoadAndSave) {
  const std::string command = "echo " + repeat("привет ", 15) + "?";
  ASSERT_EQ(add_rule(config, {"codex", "", command, "", digest_a}, 1'700'000'000), AddOutcome::added);
  auto rules = load_rules(config);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_LE(rules[0].pattern.size(), 80u);
  EXPECT_TRUE(rules[0].pattern.starts_with("echo привет"));
  ASSERT_EQ(save_rules(config, rules), std::nullopt);
  EXPECT_EQ(load_rules(config), rules);
  // Both calls cut the command in the same way and carry the same digest, so the later time alone
  // does not make a second rule.
  EXPECT_EQ(add_rule(config, {"codex", "", command, "", digest_a}, 1'700'000'001), AddOutcome::not_added);
  EXPECT_EQ(load_rules(config).size(), 1u);
}

// Covers the four mixes of time and digest: neither, time alone, both, digest alone. An absent
// value leaves its key out instead of writing null, and the digest comes last.
TEST_F(AlwaysAllowedFile, SaveWritesCompactRowsInOrder) {
  std::vector<AlwaysAllowed> rules = {
      {"0a", "codex", "ls", "", "Jan 1", std::nullopt},
      {"0b", "claude", "*", "/home/u/p", "Feb 2", 12},
      {"0c", "codex", "make", "/", "Mar 3", 13, digest_a},
      {"0d", "codex", "make", "/w", "Mar 4", std::nullopt, digest_b},
  };
  ASSERT_EQ(save_rules(config, rules), std::nullopt);
  EXPECT_EQ(read_bytes(file),
            R"([{"id":"0a","agent":"codex","pattern":"ls","project":"","addedAt":"Jan 1"},)"
            R"({"id":"0b","agent":"claude","pattern":"*","project":"/home/u/p","addedAt":"Feb 2","addedAtUnix":12},)"
            R"({"id":"0c","agent":"codex","pattern":"make","project":"/","addedAt":"Mar 3","addedAtUnix":13,)"
            R"("commandSha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},)"
            R"({"id":"0d","agent":"codex","pattern":"make","project":"/w","addedAt":"Mar 4",)"
            R"("commandSha256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb0"}])");
  // The list decides what runs without asking, so it is readable and writable by its owner alone.
  EXPECT_EQ(tamboa::testing::mode_of(file), 0600u);
  // Loading gives back equal rules in the same order, so a load followed by a save loses nothing.
  EXPECT_EQ(load_rules(config), rules);
}

}  // namespace
}  // namespace tamboa::always_allowed
