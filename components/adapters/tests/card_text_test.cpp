#include "adapters/command/card_text.hpp"
#include "adapters/live/permission_summary.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamboa {
namespace {

using json_text::Json;

std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(CardText, ClipRulesDifferByOneCharacter) {
  struct Row {
    std::string in;
    std::string ellipsis79;  // live::clip80_ellipsis
    std::string ellipsis80;  // command::clip80
  };
  const Row rows[] = {
      {"", "", ""},
      {repeat("a", 80), repeat("a", 80), repeat("a", 80)},
      {repeat("a", 81), repeat("a", 79) + "\u2026", repeat("a", 80) + "\u2026"},
      // characters, not bytes: 80 two-byte letters stay whole
      {repeat("\u00e9", 80), repeat("\u00e9", 80), repeat("\u00e9", 80)},
      {repeat("\U0001F600", 81), repeat("\U0001F600", 79) + "\u2026",
       repeat("\U0001F600", 80) + "\u2026"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(live::clip80_ellipsis(row.in), row.ellipsis79) << row.in;
    EXPECT_EQ(command::clip80(row.in), row.ellipsis80) << row.in;
  }
}

TEST(CardText, TopTextTakesFirstNonBlankTopLevelString) {
  const std::array<std::string_view, 3> keys{"server", "mcp_server", "mcpServer"};
  struct Row {
    const char* payload;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {R"({"server":" db "})", "db"},
      {R"({"server":"  ","mcp_server":7,"mcpServer":"\u00a0x\u00a0"})", "x"},
      {R"({"mcp_server":"a","server":"b"})", "b"},
      {R"({"nested":{"server":"db"}})", std::nullopt},
      {R"({"server":["db"]})", std::nullopt},
      {R"("server")", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(command::top_text(*json_text::parse(row.payload), keys), row.expected) << row.payload;
  }
}

TEST(CardText, UnknownSessionWord) { EXPECT_EQ(live::unknown_session(), "unknown-session"); }

}  // namespace
}  // namespace tamboa
