/*
 * Pins how agent ids, display names and mode words are read. One id goes through three separate
 * lookups, agent_kind::parse, command::agent_from_alias and live::canonical_agent_key, which need
 * not agree, so the tests check them side by side. The first two are compared by enum number,
 * which means that reordering either enum fails here. The remaining tests cover trimming and
 * letter case, the way back from enum to text, and the words for approval and agent modes.
 */
#include "adapters/agent_vocabulary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tamboa {
namespace {

// id, kind, command agent, canonical key: every alias the three tables know.
struct IdRow {
  // One id with the result expected from each lookup. `kind` and `command` are the numbers of
  // AgentKind and CommandAgent values, and an empty `key` means the id has no canonical key.
  const char* id;
  int kind;
  int command;
  const char* key;
};
// An id may be known to one lookup and not to another: "buddy" is kind 27, the fallback, yet
// command agent 24 with the key "codebuddy". Unknown ids give 27, 29 and an empty key.
// "claude-code-extra" and "claudecode" show that an id must match as a whole, and "codex\n" that
// white space at the end is dropped.
constexpr IdRow id_rows[] = {
    {"codex", 0, 0, "codex"},          {"codex-app", 1, 29, "codex"},
    {"codex-ide", 1, 29, "codex"},     {"gemini", 2, 1, "gemini"},
    {"gemini-cli", 2, 1, "gemini"},    {"grok", 3, 2, "grok"},
    {"grok-build", 3, 2, "grok"},      {"copilot", 4, 3, "copilot"},
    {"copilot-cli", 4, 3, "copilot"},  {"cursor", 5, 4, "cursor"},
    {"cursor-cli", 6, 29, "cursor"},   {"cursor-agent", 6, 29, "cursor"},
    {"claude", 7, 9, "claude"},        {"claude-code", 7, 9, "claude"},
    {"claude-ide", 8, 9, "claude"},    {"claude-vscode", 8, 9, ""},
    {"claude-jetbrains", 8, 9, ""},    {"claude-desktop", 9, 9, "claude"},
    {"vscode", 10, 8, ""},             {"vscode-copilot", 10, 8, ""},
    {"copilot-vscode", 10, 8, ""},     {"windsurf", 11, 5, "windsurf"},
    {"cascade", 11, 5, "windsurf"},    {"antigravity", 12, 6, "antigravity"},
    {"cline", 13, 7, "cline"},         {"opencode", 14, 10, "opencode"},
    {"kilo", 15, 11, "kilo"},          {"kilocode", 15, 11, "kilo"},
    {"kilo-code", 15, 11, "kilo"},     {"factory", 16, 14, "factory"},
    {"droid", 16, 14, "factory"},      {"factory-droid", 16, 14, "factory"},
    {"amp", 17, 13, "amp"},            {"qwen", 18, 17, "qwen"},
    {"qwen-code", 18, 17, "qwen"},     {"qoder", 19, 23, "qoder"},
    {"codebuddy", 20, 24, "codebuddy"}, {"buddy", 27, 24, "codebuddy"},
    {"devin", 21, 22, "devin"},        {"devin-cli", 21, 22, "devin"},
    {"kimi", 22, 21, "kimi"},          {"kimi-code", 22, 21, "kimi"},
    {"kiro", 23, 15, "kiro"},          {"mistral", 24, 25, "mistral"},
    {"vibe", 24, 25, "mistral"},       {"mistral-vibe", 24, 25, "mistral"},
    {"pi", 25, 26, "pi"},              {"hermes", 26, 27, "hermes"},
    {"augment", 27, 12, ""},           {"auggie", 27, 12, ""},
    {"augment-cli", 27, 12, ""},       {"trae", 27, 16, ""},
    {"trae-cn", 27, 16, ""},           {"junie", 27, 18, ""},
    {"goose", 27, 19, ""},             {"crush", 27, 20, ""},
    {"custom", 27, 28, "custom"},      {"", 27, 29, ""},
    {"   ", 27, 29, ""},               {"x", 27, 29, ""},
    {"claude-code-extra", 27, 29, ""}, {"cursor agent", 27, 29, ""},
    {"claudecode", 27, 29, ""},        {"codex\n", 0, 0, "codex"},
};

TEST(AgentVocabulary, EveryIdInAllThreeTables) {
  for (const auto& row : id_rows) {
    // Names the id in a failure message, since the loop runs the same checks for all rows.
    SCOPED_TRACE(row.id);
    EXPECT_EQ(static_cast<int>(agent_kind::parse(row.id)), row.kind);
    EXPECT_EQ(static_cast<int>(command::agent_from_alias(row.id)), row.command);
    EXPECT_EQ(live::canonical_agent_key(row.id), row.key);
  }
}

// Walks the live table itself, so a new agent is covered without a change here. The count of 1
// catches a key entered twice, which the lookups alone could miss if they stop at the first match.
TEST(AgentVocabulary, EveryKeyIsItsOwnCanonicalKey) {
  for (const auto& row : live::agent_keys()) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(live::canonical_agent_key(row.key), row.key);
    EXPECT_EQ(live::agent_display_name(row.key), row.display_name);
    EXPECT_EQ(std::count_if(live::agent_keys().begin(), live::agent_keys().end(),
                            [&](const auto& other) { return other.key == row.key; }),
              1);
  }
}

TEST(AgentVocabulary, NormalisationTrimsUnicodeSpaceAndLowersAsciiOnly) {
  EXPECT_EQ(agent_kind::parse("  Claude-Code \t"), AgentKind::claude);
  EXPECT_EQ(command::agent_from_alias(" CLAUDE-CODE "), CommandAgent::claude);
  // A no-break space in front and an ideographic space behind are trimmed like ordinary ones.
  EXPECT_EQ(live::canonical_agent_key("\u00a0Claude-Code\u3000"), "claude");
  // This id is known as a kind and as a command agent but has no canonical key; writing it in
  // capitals must not change any of the three answers.
  EXPECT_EQ(agent_kind::parse("CLAUDE-JETBRAINS"), AgentKind::claude_ide);
  EXPECT_EQ(command::agent_from_alias("CLAUDE-JETBRAINS"), CommandAgent::claude);
  EXPECT_EQ(live::canonical_agent_key("CLAUDE-JETBRAINS"), "");
  // No Unicode case folding: a Kelvin sign is not a k.
  EXPECT_EQ(agent_kind::parse("\u212aimi"), AgentKind::other);
  // Broken UTF-8 is simply unknown.
  EXPECT_EQ(command::agent_from_alias("\xff\xfe"), CommandAgent::other);
}

TEST(AgentVocabulary, IdTextsAndDisplayNames) {
  // Position is the CommandAgent number, so the order must follow the enum. The list needs
  // command_agent_count entries, or the loop below reads past its end.
  const char* ids[] = {"codex", "gemini", "grok", "copilot", "cursor", "windsurf",
                       "antigravity", "cline", "vscode", "claude", "opencode", "kilo",
                       "augment", "amp", "factory", "kiro", "trae", "qwen", "junie", "goose",
                       "crush", "kimi", "devin", "qoder", "codebuddy", "mistral", "pi",
                       "hermes", "custom", "other"};
  for (int i = 0; i < command_agent_count; ++i) {
    EXPECT_EQ(command::agent_id(static_cast<CommandAgent>(i)), ids[i]);
    // Every id text but "other" reads back as its own agent.
    if (i != 29) {
      EXPECT_EQ(static_cast<int>(command::agent_from_alias(ids[i])), i);
    }
  }
  // The same for AgentKind, whose numbers differ from those of CommandAgent: "claude" is 7 here
  // and 9 above. Each kind has one canonical id, although several aliases may lead to it.
  const char* kind_ids[] = {"codex", "codex-app", "gemini", "grok", "copilot", "cursor",
                            "cursor-cli", "claude", "claude-ide", "claude-desktop", "vscode",
                            "windsurf", "antigravity", "cline", "opencode", "kilo", "factory",
                            "amp", "qwen", "qoder", "codebuddy", "devin", "kimi", "kiro",
                            "mistral", "pi", "hermes", "custom"};
  for (int i = 0; i < agent_kind_count; ++i) {
    const auto kind = static_cast<AgentKind>(i);
    EXPECT_EQ(agent_kind::canonical_id(kind), kind_ids[i]) << i;
    // Kind 27 is the fallback for unknown ids, so reading it back would prove little; id_rows
    // covers its id, "custom".
    if (i != 27) {
      EXPECT_EQ(agent_kind::parse(agent_kind::canonical_id(kind)), kind);
    }
  }

  // "custom" is a canonical key but has no display name. "vscode" and the empty text are no keys,
  // and they give an empty name too.
  const std::pair<const char*, const char*> names[] = {
      {"codex", "Codex"}, {"claude", "Claude Code"}, {"cursor", "Cursor"},
      {"gemini", "Gemini CLI"}, {"grok", "Grok CLI"}, {"copilot", "Copilot CLI"},
      {"windsurf", "Windsurf"}, {"antigravity", "Antigravity"}, {"cline", "Cline"},
      {"opencode", "OpenCode"}, {"kilo", "Kilo Code"}, {"factory", "Factory Droid"},
      {"amp", "Amp"}, {"qwen", "Qwen Code"}, {"qoder", "Qoder"}, {"codebuddy", "CodeBuddy"},
      {"devin", "Devin CLI"}, {"kimi", "Kimi Code"}, {"kiro", "Kiro CLI"},
      {"mistral", "Mistral Vibe"}, {"pi", "Pi"}, {"hermes", "Hermes"}, {"custom", ""},
      {"vscode", ""}, {"", ""}};
  for (const auto& [key, name] : names) EXPECT_EQ(live::agent_display_name(key), name) << key;
}

TEST(AgentVocabulary, ApprovalModeWords) {
  // `mode` is what approval_mode returns and `or_default` what approval_mode_or_default returns
  // for the same word.
  struct Row {
    const char* word;
    std::optional<ApprovalMode> mode;
    std::optional<ApprovalMode> or_default;
  };
  // Words match whatever their case and outer spaces, but inner spaces count: "  FULL AUTO " is
  // full while "fullauto" is nothing. "Use Default" gives no mode from either function, just like
  // an unknown word.
  const Row rows[] = {
      {"ask", ApprovalMode::ask, ApprovalMode::ask},
      {"Ask Every Time", ApprovalMode::ask, ApprovalMode::ask},
      {"smart", ApprovalMode::smart, ApprovalMode::smart},
      {"  FULL AUTO ", ApprovalMode::full, ApprovalMode::full},
      {"full", ApprovalMode::full, ApprovalMode::full},
      {"auto", ApprovalMode::full, ApprovalMode::full},
      {"Use Default", std::nullopt, std::nullopt},
      {"never", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"fullauto", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(command::approval_mode(row.word), row.mode) << row.word;
    EXPECT_EQ(command::approval_mode_or_default(row.word), row.or_default) << row.word;
  }
}

TEST(AgentVocabulary, AgentModeKeys) {
  // A null key means the agent has no mode key. Aliases lead to the key of their agent, as
  // "CASCADE" does to "windsurf", and a known agent such as "claude" may still have none.
  const std::pair<const char*, const char*> rows[] = {
      {"grok", "grok"}, {"Grok-Build", "grok"}, {"kilo", "kilo"}, {"kilocode", "kilo"},
      {"kilo-code", "kilo"}, {"cline", "cline"}, {"windsurf", "windsurf"},
      {"CASCADE", "windsurf"}, {"opencode", "opencode"}, {"antigravity", "antigravity"},
      {"copilot", nullptr}, {"claude", nullptr}, {"", nullptr}, {"codex", nullptr}};
  for (const auto& [id, key] : rows) {
    const auto got = command::agent_mode_key(id);
    if (key) {
      // ASSERT rather than EXPECT, because it leaves the test before the next line would
      // dereference an empty optional.
      ASSERT_TRUE(got.has_value()) << id;
      EXPECT_EQ(*got, key);
    } else {
      EXPECT_FALSE(got.has_value()) << id;
    }
  }
}

TEST(AgentVocabulary, RunsWithoutAsking) {
  struct Row {
    const char* agent;
    const char* mode;
    bool result;
  };
  // The agent id ignores case, but the mode only has its outer spaces trimmed: " dontAsk " counts
  // and "BypassPermissions" does not. Modes belong to agents as well: "always-approve" works for
  // grok and not for claude, "dontAsk" the other way round, and "bypassPermissions" for both.
  // "claude-vscode" gives false although id_rows expects the same command agent for it as for
  // "claude".
  const Row rows[] = {
      {"claude-code", "bypassPermissions", true}, {"claude", "dontAsk", true},
      {"Claude-Desktop", " dontAsk ", true},      {"claude-ide", "bypassPermissions", true},
      {"claude-code", "BypassPermissions", false}, {"claude-vscode", "dontAsk", false},
      {"claude", "always-approve", false},        {"grok-build", "  always-approve ", true},
      {"grok", "bypassPermissions", true},        {"grok", "dontAsk", false},
      {"codex", "bypassPermissions", false},      {"codex", "dontAsk", false},
      {"", "dontAsk", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(command::runs_without_asking(row.agent, row.mode), row.result)
        << row.agent << " / " << row.mode;
  }
}

}  // namespace
}  // namespace tamboa
