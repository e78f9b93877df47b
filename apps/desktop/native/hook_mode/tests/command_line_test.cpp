/*
 * Tests how the hook program reads its arguments and the agent variable. entry_rule first decides
 * whether there is anything to do, then read_command_line works out the agent, source and hint,
 * using is_hook_name to judge a name that came from the variable. The last tests tie the accepted
 * names to the shared agent vocabulary.
 */
#include "desktop/native/hook_mode/command_line.hpp"

#include "adapters/agent_vocabulary.hpp"

#include <gtest/gtest.h>

namespace tamboa::hook_mode {
namespace {

using Args = std::vector<std::string>;

// The switch is case-sensitive, so -E does not count. A variable that is blank or not valid UTF-8
// is treated as if it were not set.
TEST(EntryRule, RunsOnlyForDashEOrAVariable) {
  EXPECT_EQ(entry_rule({}, nullptr), Entry::silent_exit);
  EXPECT_EQ(entry_rule({"-E", "codex"}, nullptr), Entry::silent_exit);
  EXPECT_EQ(entry_rule({}, " \t"), Entry::silent_exit);
  EXPECT_EQ(entry_rule({}, "\xFF"), Entry::silent_exit);
  EXPECT_EQ(entry_rule({"-e"}, nullptr), Entry::run);
  EXPECT_EQ(entry_rule({}, "nobody"), Entry::run);  // the gate in the run refuses it
}

TEST(ReadCommandLine, FollowsTheGrammar) {
  struct Case {
    const char* name;
    Args args;
    const char* env;
    // No agent means that the whole command line is refused; no source or hint means that the
    // field stays empty.
    std::optional<std::string> agent, source, hint;
  };
  // With -e the agent is the next argument, unchecked, and defaults to "other"; without it the
  // variable must hold a known name. The hint is the first argument after that, and "extra"
  // further on is ignored. A source is trimmed and may have 64 characters but not 65; one that
  // breaks a rule is dropped while the run goes on.
  const Case cases[] = {
      {"variable trimmed, case kept", {}, " Claude ", "Claude", std::nullopt, std::nullopt},
      {"variable unknown", {"x"}, "nobody", std::nullopt, std::nullopt, std::nullopt},
      {"-e skips the gate", {"-e", "codex"}, "nobody", "codex", std::nullopt, std::nullopt},
      {"-e alone", {"-e"}, nullptr, "other", std::nullopt, std::nullopt},
      {"-e unchecked name", {"-e", "Claude-Code"}, nullptr, "Claude-Code", std::nullopt, std::nullopt},
      {"dangling source", {"-e", "custom", "--source"}, nullptr, "custom", std::nullopt, std::nullopt},
      {"last source counts", {"-e", "custom", "--source", "a", "--source", "b"}, nullptr, "custom", "b", std::nullopt},
      {"hint then extra", {"-e", "claude", "PreToolUse", "--source", "x", "extra"}, nullptr, "claude", "x", "PreToolUse"},
      {"variable scans from the first", {"Stop", "--source", " ci "}, "CODEX", "CODEX", "ci", "Stop"},
      {"source too long", {"-e", "custom", "--source", std::string(65, 's')}, nullptr, "custom", std::nullopt, std::nullopt},
      {"source at the limit", {"-e", "custom", "--source", std::string(64, 's')}, nullptr, "custom", std::string(64, 's'), std::nullopt},
      {"source with a line feed", {"-e", "custom", "--source", "a\nb"}, nullptr, "custom", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = read_command_line(c.args, c.env);
    ASSERT_EQ(got.has_value(), c.agent.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->agent_text, *c.agent) << c.name;
    EXPECT_EQ(got->source, c.source) << c.name;
    EXPECT_EQ(got->hint, c.hint) << c.name;
  }
}

TEST(HookNames, AcceptsTheTwentyThreeNamesOnly) {
  const char* accepted[] = {"claude", "codex",    "cursor",  "grok",  "gemini", "copilot",   "windsurf", "antigravity",
                            "cline",  "kilo",     "opencode", "factory", "amp",  "qwen",      "qoder",    "codebuddy",
                            "devin",  "kimi",     "kiro",    "mistral", "pi",   "hermes",    "custom"};
  for (const char* name : accepted) {
    EXPECT_TRUE(is_hook_name(name)) << name;
    std::string upper(name);
    // Shifting by 'a' - 'A' works because the accepted names consist of lowercase ASCII letters
    // alone.
    for (auto& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
    EXPECT_TRUE(is_hook_name("\xE3\x80\x80" + upper + " \t")) << upper;  // U+3000 and ASCII blanks trimmed
  }
  // The other agent ids and aliases are not hook names.
  const char* refused[] = {"vscode", "augment", "trae",        "junie",   "goose", "crush", "other", "claude-code",
                           "gemini-cli", "cascade", "droid", "buddy", "vibe", "", "claud", "claude code"};
  for (const char* name : refused) EXPECT_FALSE(is_hook_name(name)) << name;
}

TEST(HookNames, AreTheVocabularyKeys) {
  // The count equals the length of the accepted list above, so an agent added to the vocabulary
  // fails here until both are updated.
  EXPECT_EQ(live::agent_keys().size(), 23u);
  for (const auto& row : live::agent_keys()) {
    EXPECT_TRUE(is_hook_name(row.key)) << row.key;
    // One extra letter must spoil the match, which rules out comparing by prefix.
    EXPECT_FALSE(is_hook_name(std::string(row.key) + "x")) << row.key;
  }
}

}  // namespace
}  // namespace tamboa::hook_mode
