/*
 * These tests pin how agent names become record keys and how span records are read from JSON and
 * appended to spans.json. The pure functions come first, driven by tables of input and expected
 * result: names to keys, whole text to a list of spans, one JSON value to one span. The fixture
 * tests then run append_span and read_spans against a temporary configuration folder, so the same
 * rules are seen through a real file. The expected keys are what ends up in the "agent" field on
 * disk.
 */
#include "desktop/native/stats/spans.hpp"

#include <nlohmann/json.hpp>

#include "adapters/agent_vocabulary.hpp"
#include "bridge/server/pending.hpp"
#include "desktop/native/stats/card_agent_key.hpp"

#include <map>
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::stats {
namespace {

using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

TEST(CardAgentKey, AcceptedIdsAndRefusals) {
  // Case, outer spaces and the underscore are forgiven, but an unknown spelling gives no key. The
  // length limit counts the bytes before trimming: "codex" with 59 spaces is 64 bytes and passes,
  // with 60 it is 65 and is refused.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Claude Code", "claude-code"},    {" claude_code ", "claude-code"}, {"CLAUDE-CODE", "claude-code"},
      {"claude", "claude-code"},         {"Gemini CLI", "gemini-cli"},     {"grok", "grok-cli"},
      {"Grok CLI", "grok-cli"},          {"Codex", "codex"},               {"vscode", "vscode"},
      {"Kilo", "kilo"},                  {"Kilo Code", std::nullopt},      {"vs code", std::nullopt},
      {"gemini/cli", std::nullopt},      {"codex:beta", std::nullopt},     {"a@b", std::nullopt},
      {"codex" + std::string(60, ' '), std::nullopt},                      {"codex" + std::string(59, ' '), "codex"},
      {"", std::nullopt},                {"   ", std::nullopt},            {"robot", std::nullopt},
  };
  for (const auto& [id, key] : cases) EXPECT_EQ(card_agent_key(id), key) << "'" << id << "'";
}

// The card carries the label the bridge gave the agent: every command
// agent of the twelve records its spans under its key, by its canonical id,
// its card label and the aliases it may announce itself by.
TEST(SpanAgentKey, EveryCommandAgentOfTheTwelveRecords) {
  std::map<CommandAgent, std::string> expected = {
      {CommandAgent::codex, "codex"},         {CommandAgent::gemini, "gemini-cli"},
      {CommandAgent::grok, "grok-cli"},       {CommandAgent::copilot, "copilot"},
      {CommandAgent::cursor, "cursor"},       {CommandAgent::windsurf, "windsurf"},
      {CommandAgent::antigravity, "antigravity"}, {CommandAgent::cline, "cline"},
      {CommandAgent::vscode, "vscode"},       {CommandAgent::claude, "claude-code"},
      {CommandAgent::opencode, "opencode"},   {CommandAgent::kilo, "kilo"},
  };
  // The loop runs over the whole enum, so an agent added to it without an entry in the map is
  // expected to have no key. A new agent that should record spans needs its entry here.
  for (int i = 0; i < command_agent_count; ++i) {
    const auto agent = static_cast<CommandAgent>(i);
    const std::string_view id = command::agent_id(agent);
    const auto found = expected.find(agent);
    const std::optional<std::string> key = found == expected.end() ? std::nullopt : std::optional(found->second);
    EXPECT_EQ(card_agent_key(id), key) << id;
    // The id goes through the bridge's label first, so a changed label that no longer leads back
    // to the key fails here.
    EXPECT_EQ(span_agent_key(server::agent_card_label(id)), key) << server::agent_card_label(id);
  }
  // An alias such as "kilo-code" leads to a key here, while card_agent_key refuses "Kilo Code"
  // above. The 64-byte limit holds for labels too.
  const std::pair<std::string, std::optional<std::string>> aliases[] = {
      {"kilocode", "kilo"},          {"kilo-code", "kilo"},    {"copilot-cli", "copilot"},
      {"cascade", "windsurf"},
      {"vscode-copilot", "vscode"},  {"grok-build", "grok-cli"}, {"claude-desktop", "claude-code"},
      {"gemini-cli", "gemini-cli"},  {"auggie", std::nullopt},  {"trae", std::nullopt},
      {"codex:beta", std::nullopt},  {"codex" + std::string(60, ' '), std::nullopt},
  };
  for (const auto& [label, key] : aliases) EXPECT_EQ(span_agent_key(label), key) << label;
}

TEST(SpansFromText, WholeFileRules) {
  // A text that is not one complete array gives no spans, and neither does a byte order mark or
  // anything but white space after the array. Inside a good array, elements that are not spans are
  // skipped and the rest kept.
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"{}", 0},
      {"[", 0},
      {"\xEF\xBB\xBF[{\"agent\":\"codex\",\"startUnix\":5,\"endUnix\":5}]", 0},
      {"[{\"agent\":\"codex\",\"startUnix\":5,\"endUnix\":5}] x", 0},
      {" \n[{\"agent\":\"codex\",\"startUnix\":5,\"endUnix\":5}]\t", 1},
      {"[1,\"x\",{\"agent\":\"codex\",\"startUnix\":5,\"endUnix\":5}]", 1},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(spans_from_text(text).size(), count) << text;
}

TEST(SpanFromValue, FieldRules) {
  const auto span = [](const char* text) { return span_from_value(nlohmann::json::parse(text)); };
  EXPECT_EQ(span(R"({"agent":"codex","startUnix":5,"endUnix":5})"), (SpanRecord{"codex", 5, 5, std::nullopt, 0, {}}));
  EXPECT_FALSE(span(R"({"agent":"codex","startUnix":5,"endUnix":4})"));
  EXPECT_FALSE(span(R"({"agent":"codex","startUnix":5.0,"endUnix":6})"));
  EXPECT_FALSE(span(R"({"agent":"codex","startUnix":"5","endUnix":6})"));
  // This is the largest unsigned 64-bit value. Cast to signed it would become -1 and pass the
  // order check against 6, so it has to be refused by range.
  EXPECT_FALSE(span(R"({"agent":"codex","startUnix":18446744073709551615,"endUnix":6})"));
  EXPECT_EQ(span(R"({"agent":"codex","startUnix":-3,"endUnix":6})")->start_unix, -3);
  EXPECT_FALSE(span(R"({"agent":"robot","startUnix":1,"endUnix":1})"));
  EXPECT_FALSE(span(R"({"agent":7,"startUnix":1,"endUnix":1})"));
  // Bad tokens cost only that field: the span itself must still be there, since its member is read
  // through the optional.
  for (const char* tokens : {"-1", "1.5", "null", "\"3\""}) {
    const auto text = std::string(R"({"agent":"codex","startUnix":1,"endUnix":1,"tokens":)") + tokens + "}";
    EXPECT_FALSE(span(text.c_str())->tokens) << tokens;
  }
  // 4294967297 is 2^32 + 1, and the low 32 bits that remain are 1. A negative count gives 0, not a
  // wrapped large number.
  EXPECT_EQ(span(R"({"agent":"codex","startUnix":1,"endUnix":1,"requests":4294967297})")->requests, 1u);
  EXPECT_EQ(span(R"({"agent":"codex","startUnix":1,"endUnix":1,"requests":-1})")->requests, 0u);
  EXPECT_EQ(span(R"({"agent":"codex","startUnix":1,"endUnix":1,"requests":"2"})")->requests, 0u);
  EXPECT_EQ(span(R"({"agent":"codex","startUnix":1,"endUnix":1,"answerMs":[1200,"x",-5,3.5,800]})")->answer_ms,
            (std::vector<std::uint32_t>{1200, 800}));
  EXPECT_EQ(span(R"({"agent":"Gemini CLI","startUnix":1,"endUnix":1})")->agent, "gemini-cli");
}

class SpansFile : public tamboa::testing::TempHome {};

TEST_F(SpansFile, AppendWritesTheSortedCompactFormAndCreatesTheFolder) {
  SpanRecord first{"codex", 10, 10, std::nullopt, 1, {}};
  ASSERT_TRUE(append_span(config, first));
  SpanRecord second{"claude-code", 11, 12, 99, 2, {5, 6}};
  ASSERT_TRUE(append_span(config, second));
  // The keys stand in alphabetical order, as nlohmann::json keeps its objects, and missing tokens
  // are written as null. The second append keeps the first record in front.
  EXPECT_EQ(read_bytes(config / "spans.json"),
            R"([{"agent":"codex","answerMs":[],"endUnix":10,"requests":1,"startUnix":10,"tokens":null},)"
            R"({"agent":"claude-code","answerMs":[5,6],"endUnix":12,"requests":2,"startUnix":11,"tokens":99}])");
  EXPECT_EQ(read_spans(config), (std::vector<SpanRecord>{first, second}));
  EXPECT_EQ(tamboa::testing::mode_of(config / "spans.json") & 0777, 0600u);
}

TEST_F(SpansFile, AFileThatDoesNotReadIsMovedAsideAndReplaced) {
  std::filesystem::create_directories(config);
  // The array is cut off in the middle, so it cannot be parsed. The old bytes must survive
  // unchanged under the .bad name while the new file holds just the appended span.
  write_bytes(config / "spans.json", "[{\"agent\":");
  ASSERT_TRUE(append_span(config, {"codex", 1, 1, std::nullopt, 1, {}}));
  EXPECT_EQ(read_spans(config).size(), 1u);
  EXPECT_EQ(read_bytes(config / "spans.json.bad"), "[{\"agent\":");
}

}  // namespace
}  // namespace tamboa::stats
