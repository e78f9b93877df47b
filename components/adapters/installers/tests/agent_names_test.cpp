/*
 * Pins the agent table from agent_rows(), contents and order alike, and the text lookup that
 * agent_row() offers. The first test compares ids and display names position by position, so a row
 * added, moved or renamed fails until both arrays follow. The second feeds in free text and
 * expects an id or nullopt.
 */
#include "adapters/installers/agent_names.hpp"

#include <gtest/gtest.h>

namespace tamboa::connect {
namespace {

TEST(AgentNames, TheTableInItsOrder) {
  const auto rows = agent_rows();
  // ASSERT ends the test here, since a longer table would make the loop index past both arrays.
  ASSERT_EQ(rows.size(), 23u);
  const char* ids[] = {"claude", "codex", "cursor", "windsurf", "copilot", "gemini", "cline", "trae",
                       "grok", "antigravity", "kilo", "opencode", "factory", "amp", "qwen", "qoder",
                       "codebuddy", "devin", "kimi", "kiro", "mistral", "pi", "hermes"};
  const char* names[] = {"Claude Code", "Codex", "Cursor", "Windsurf", "Copilot", "Gemini", "Cline", "Trae",
                         "Grok", "Antigravity", "Kilo", "OpenCode", "Factory Droid", "Amp", "Qwen Code",
                         "Qoder", "CodeBuddy", "Devin CLI", "Kimi Code", "Kiro CLI", "Mistral Vibe", "Pi", "Hermes"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_EQ(rows[i].display_name, names[i]);
  }
}

TEST(AgentNames, LookupOfIdsAndTheFiveAliases) {
  struct Row {
    const char* text;
    std::optional<std::string> id;
  };
  // Outer blanks and letter case are ignored, including U+00A0 and U+3000, so " Codex\t" gives
  // codex. A display name is no alias by itself: "kimi code" gives nullopt. Prefixes don't match
  // either, as "claudee" shows.
  const Row rows[] = {
      {" Claude Code ", "claude"}, {"GEMINI CLI", "gemini"}, {"grok cli", "grok"}, {"Copilot CLI", "copilot"},
      {"kilo code", "kilo"},       {"trae", "trae"},         {" Codex\t", "codex"},
      {"codex-app", std::nullopt}, {"cursor-cli", std::nullopt}, {"claude-ide", std::nullopt},
      {"vscode", std::nullopt},    {"kimi code", std::nullopt}, {"kiro cli", std::nullopt},
      {"devin cli", std::nullopt}, {"qwen code", std::nullopt}, {"factory droid", std::nullopt},
      {"mistral vibe", std::nullopt}, {"", std::nullopt},    {"   ", std::nullopt},
      {"claude-code", std::nullopt}, {"claudee", std::nullopt},
      {"claude", "claude"},        {"GROK CLI", "grok"},     {"copilot cli", "copilot"}, {"Gemini CLI", "gemini"},
      {"hermes", "hermes"},        {"\u00a0pi\u3000", "pi"}, {"custom", std::nullopt},  {"  ", std::nullopt},
      {"claudecode", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(agent_row(row.text), row.id) << "'" << row.text << "'";
}

}  // namespace
}  // namespace tamboa::connect
