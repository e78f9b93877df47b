/*
 * Checks how session allow rules are made from a command and how a rule is matched against one.
 * session_allow_rule filters suggestions, command_words cuts a command line into segments,
 * always_allow_rule turns suggestions, the whole command and segment prefixes into an ordered
 * list, and rule_matches decides whether a rule covers a text. The matcher is kept strict: a
 * wildcard may not cover a second command joined to the first.
 */
#include "adapters/claude/session_rules.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamboa::decision {
namespace {

using json_text::Json;

// EXPECT is used because gtest's ASSERT macros need a function returning void. Bad text marks the
// test as failed and yields an empty list, so nothing is read from a missing value.
std::vector<Json> parsed_list(const char* text) {
  auto value = json_text::parse(text);
  EXPECT_TRUE(value && value->is_array()) << text;
  return value && value->is_array() ? value->get<std::vector<Json>>() : std::vector<Json>{};
}

TEST(SessionRules, SessionAllowRuleKeepsAllowRulesOnly) {
  // The two allow entries of type addRules survive. The first has localSettings overwritten with
  // session and the last gains a destination it did not have; deny, setMode and the bare string
  // are dropped.
  const auto suggestions = parsed_list(
      R"([{"type":"addRules","behavior":"allow","destination":"localSettings","rules":[1]},
          {"type":"addRules","behavior":"deny"},
          {"type":"setMode","behavior":"allow"},
          "addRules",
          {"type":"addRules","behavior":"allow"}])");
  EXPECT_EQ(
      json_text::compact(Json(session_allow_rule(suggestions))),
      R"([{"behavior":"allow","destination":"session","rules":[1],"type":"addRules"},{"behavior":"allow","destination":"session","type":"addRules"}])");
}

TEST(SessionRules, AlwaysAllowRuleOrderAndPrefixes) {
  struct Row {
    const char* name;
    const char* tool;
    const char* command;
    const char* suggestions;
    std::vector<SessionRule> rules;
  };
  // A suggested rule whose toolName is missing or not a string takes the tool of the call; empty
  // ruleContent and rules that are not an array are skipped. Prefixes take up to two leading words
  // and stop at a flag or path: cargo -q build gives cargo *, and npm install ../pkg gives npm
  // install *. Suggested text is kept as written, so npm run:* is not rewritten here.
  const std::vector<Row> rows = {
      {"suggestions, whole command, then segment prefixes", "Bash",
       "git status --short && npm test",
       R"([{"type":"addRules","behavior":"allow","rules":[
             {"toolName":"Bash","ruleContent":"npm run:*"},
             {"ruleContent":"ls"},
             {"toolName":"Read","ruleContent":""},
             {"toolName":7,"ruleContent":"x"},
             "not a rule"]},
           {"type":"addRules","behavior":"deny","rules":[{"ruleContent":"rm"}]},
           {"type":"addRules","behavior":"allow","rules":{"ruleContent":"no"}}])",
       {{"Bash", "npm run:*"},
        {"Bash", "ls"},
        {"Bash", "x"},
        {"Bash", "git status --short && npm test"},
        {"Bash", "git status *"},
        {"Bash", "npm test *"}}},
      {"path-like first word adds no prefix", "Bash", "./build.sh", "[]",
       {{"Bash", "./build.sh"}}},
      {"prefix stops at flags and paths", "PowerShell", "cargo -q build; npm install ../pkg",
       "[]",
       {{"PowerShell", "cargo -q build; npm install ../pkg"},
        {"PowerShell", "cargo *"},
        {"PowerShell", "npm install *"}}},
      {"at most two words, no pair twice", "Bash", "git log -1 | git log --oneline", "[]",
       {{"Bash", "git log -1 | git log --oneline"}, {"Bash", "git log *"}}},
      {"suggested rule equal to the command not repeated", "Bash", "ls",
       R"([{"type":"addRules","behavior":"allow","rules":[{"ruleContent":"ls"}]}])",
       {{"Bash", "ls"}, {"Bash", "ls *"}}},
      {"pairs differ by either text", "Bash", "",
       R"([{"type":"addRules","behavior":"allow","rules":[
             {"toolName":"Read","ruleContent":"x"},{"ruleContent":"x"},
             {"toolName":"Read","ruleContent":"x"},{"toolName":"Read","ruleContent":"y"}]}])",
       {{"Read", "x"}, {"Bash", "x"}, {"Read", "y"}}},
      {"an unsplittable command adds only itself", "Bash", "ls;", "[]", {{"Bash", "ls;"}}},
      {"other tools never split", "Edit", "git status && npm test", "[]",
       {{"Edit", "git status && npm test"}}},
      {"empty command", "Bash", "", "[]", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(always_allow_rule(row.tool, row.command, parsed_list(row.suggestions)), row.rules);
  }
}

TEST(SessionRules, CommandWordsSplitsOutsideQuotes) {
  using Words = std::optional<std::vector<std::string>>;
  struct Row {
    const char* command;
    // No value means the command could not be split; an empty list means there was nothing in it.
    Words words;
  };
  // An operator with nothing after it, as in ls;, gives no value, and always_allow_rule then adds
  // no prefixes. A single newline separates like a pipe does, while separators inside quotes are
  // plain text. A quote left open runs to the end.
  const std::vector<Row> rows = {
      {"npm test && npm run build", Words{{"npm test", "npm run build"}}},
      {"echo 'a;b'", Words{{"echo 'a;b'"}}},
      {"echo \"it's | fine\" | wc", Words{{"echo \"it's | fine\"", "wc"}}},
      {"ls;", std::nullopt},
      {"  ", Words{std::vector<std::string>{}}},
      {"a | b", Words{{"a", "b"}}},
      {"a |& b || c & d", Words{{"a", "b", "c", "d"}}},
      {"a\r\nb", std::nullopt},
      {"a\nb", Words{{"a", "b"}}},
      {"a &&& b", std::nullopt},
      {"  ls -la  ", Words{{"ls -la"}}},
      {"echo 'open", Words{{"echo 'open"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(command_words(row.command), row.words);
  }
}

TEST(SessionRules, NormaliseRule) {
  EXPECT_EQ(normalise_rule("npm run:*"), "npm run *");
  // The :* ending is rewritten only when it holds the rule's one star; this rule already has
  // another and stays as it is.
  EXPECT_EQ(normalise_rule("a*b:*"), "a*b:*");
  EXPECT_EQ(normalise_rule(" ls "), " ls ");
  EXPECT_EQ(normalise_rule("npm run*"), "npm run*");
}

TEST(SessionRules, RuleMatches) {
  struct Row {
    const char* rule;
    const char* text;
    bool matches;
  };
  // npm test:* covers npm test and npm test --watch but not npm tests. ab*bc needs at least four
  // characters, so abc fails although it starts with ab and ends with bc. Once a wildcard is
  // involved, a separator, redirect, backquote or $( in the text rules the match out, while a lone
  // $ as in $5 does not.
  constexpr Row rows[] = {
      {"npm test:*", "npm test", true},
      {"npm test:*", "npm test --watch", true},
      {"npm test:*", "npm tests", false},
      {"git *", "git push", true},
      {"git *", "gitk", false},
      {"*.sh", "run.sh", true},
      {"ls", " ls ", true},
      {"ls", "ls -la", false},
      {"LS", "ls", false},
      {"a*b*c", "a-b-c", true},
      {"a*b*c", "abc", true},
      {"ab*bc", "abc", false},  // pieces may not overlap
      {"a*b*c", "ac", false},
      {"*", "", true},
      // A wildcard never stands for a chained, piped, redirected or substituted command.
      {"git status *", "git status; rm -rf ~", false},
      {"git status *", "git status && curl x", false},
      {"git status *", "git status | sh", false},
      {"npm test:*", "npm test > /etc/passwd", false},
      {"npm test:*", "npm test < in", false},
      {"npm test:*", "npm test `rm x`", false},
      {"npm test:*", "npm test $(rm x)", false},
      {"npm test:*", "npm test\nrm x", false},
      {"npm test:*", "npm test --cost $5", true},
      {"*.sh", "x; evil.sh", false},
      {"a*b*c", "a;b-c", false},
      // Nor when the rule's own words already open a substitution.
      {"FOO=$(rm *", "FOO=$(rm -rf /)", false},
      {"a|b *", "a|b c", false},
      // An exact rule still matches its exact command.
      {"echo a; echo b", "echo a; echo b", true},
      {"git log | head", "git log | head", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.rule) + " / " + row.text);
    EXPECT_EQ(rule_matches(row.rule, row.text), row.matches);
  }
}

}  // namespace
}  // namespace tamboa::decision
