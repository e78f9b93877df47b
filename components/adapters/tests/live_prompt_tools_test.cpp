/*
 * Holds the prompt tool table and the sets drawn from it to the same answers. Both tests walk
 * prompt_tool_rows, so a row added to the table is covered here at once, while a new set must be
 * added by hand to the list in the second test.
 */
#include "adapters/live/prompt_tools.hpp"

#include "adapters/command/tool_kind.hpp"
#include "adapters/live/tool_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tamboa::live {
namespace {

TEST(LivePromptTools, EveryKeyRoundTripsAndIsAlreadySquashed) {
  for (const auto& row : prompt_tool_rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(prompt_tool_key(row.tool), row.key);
    EXPECT_EQ(prompt_tool(row.key), row.tool);
    EXPECT_TRUE(is_tool(row.key, row.tool));
    // Both ways of keying a tool name reach the row.
    EXPECT_EQ(squash_separators(row.key), row.key);
    EXPECT_EQ(command::tool_key(row.key), row.key);
  }
  // The lookup does not squash its input: capitals, an underscore, a plural, a tool outside the
  // table and the empty key all find nothing.
  for (const char* key : {"", "AskUserQuestion", "ask_user", "askuserquestions", "bash"}) {
    EXPECT_EQ(prompt_tool(key), std::nullopt) << key;
  }
}

TEST(LivePromptTools, EachSetHoldsItsToolsOnce) {
  const struct {
    const char* name;
    PromptToolSet set;
  } sets[] = {
      {"strict", strict_prompt_tools},    {"prompt", prompt_tools},
      {"gemini", gemini_prompt_tools},    {"ask user", ask_user_tools},
      {"antigravity", antigravity_prompt_tools},
  };
  for (const auto& [name, set] : sets) {
    for (const auto& row : prompt_tool_rows) {
      // A count of 2 would mean the set lists a tool twice.
      const auto count = std::count(set.begin(), set.end(), row.tool);
      EXPECT_LE(count, 1) << name << " " << row.key;
      EXPECT_EQ(in_set(set, row.key), count == 1) << name << " " << row.key;
    }
    EXPECT_FALSE(in_set(set, "")) << name;
  }
}

}  // namespace
}  // namespace tamboa::live
