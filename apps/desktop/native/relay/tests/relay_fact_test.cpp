/*
 * Pins down how one JSON message is turned into a fact, mostly by tables of input and wanted
 * result. Two kinds of failure are kept apart: a bad agent or event, or text that is no JSON
 * object, gives no fact at all, while a bad optional member falls back to its default and leaves
 * the rest standing. Cases on both sides of a limit show whether a text is refused or cut.
 */
#include "desktop/native/relay/relay_fact.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamboa::relay {
namespace {

TEST(RelayFactWire, AMessageBecomesTheFactItCarries) {
  const auto read = read_fact(
      R"({"agent":"claude","event":"PreToolUse","tool":"Bash","at":42,"sid":"a.b/c",)"
      R"("project":"  C:\\Users\\me\\repo\\  ","seq":1,"state":"x"})");
  ASSERT_TRUE(read);
  // The sid loses its dot and slash, and the project is the last part of the path with the spaces
  // around it trimmed.
  EXPECT_EQ(read->fact, (RelayFact{"claude", "PreToolUse", "Bash", "abc", "repo", 42}));
  // The queue key is the session id as sent, not the shortened sid, so ids that shorten to the
  // same sid are still ordered apart.
  EXPECT_EQ(read->queue_key, "a.b/c");
  EXPECT_EQ(read->seq, 1u);
}

TEST(RelayFactWire, AgentAndEventDecideWhetherThereIsAFact) {
  const std::string a32(32, 'a'), a33(33, 'a'), e64(64, 'e'), e65(65, 'e');
  // 16 two-byte characters: 32 bytes; 32 of them: 64 bytes.
  std::string wide64;
  for (int i = 0; i < 32; ++i) wide64 += "\xC3\xA9";
  struct Case {
    std::string message;
    bool fact;
  };
  // An agent of 33 bytes or an event of 65 is refused, not shortened.
  const Case cases[] = {
      {R"({"agent":")" + a32 + R"(","event":"Stop"})", true},
      {R"({"agent":")" + a33 + R"(","event":"Stop"})", false},
      {R"({"agent":"cl aude","event":"Stop"})", false},
      {R"({"agent":"cl.aude","event":"Stop"})", false},
      {R"({"agent":"A-z_9","event":"Stop"})", true},
      {R"({"agent":"","event":"Stop"})", false},
      {R"({"agent":7,"event":"Stop"})", false},
      {R"({"event":"Stop"})", false},
      {R"({"agent":"claude","event":""})", false},
      {R"({"agent":"claude","event":")" + e64 + R"("})", true},
      {R"({"agent":"claude","event":")" + e65 + R"("})", false},
      {R"({"agent":"claude","event":")" + wide64 + R"("})", true},
      {R"({"agent":"claude"})", false},
      {R"(["claude","Stop"])", false},
      {R"("claude")", false},
      {R"({"agent":"claude","event":"Stop")", false},
      {"not json", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_fact(c.message).has_value(), c.fact) << c.message;
  }
}

TEST(RelayFactWire, OptionalMembers) {
  const std::string tool70 = std::string(70, 't');
  std::string tool_wide;  // 70 three-byte characters
  for (int i = 0; i < 70; ++i) tool_wide += "\xE2\x82\xAC";
  std::string tool_wide64;
  for (int i = 0; i < 64; ++i) tool_wide64 += "\xE2\x82\xAC";
  struct Case {
    std::string members;
    RelayFact fact;
  };
  // The tool is cut by characters: 70 of three bytes each become 64, which is 192 bytes. The
  // project of 63 letters and ` tail` is cut to 64, which leaves a space at the end; that is
  // trimmed too, so 63 remain. For `at`, 42.0 and 1e3 count as absent although whole.
  const Case cases[] = {
      {R"("tool":")" + tool70 + R"(")", {.tool = std::string(64, 't')}},
      {R"("tool":")" + tool_wide + R"(")", {.tool = tool_wide64}},
      {R"("tool":5)", {}},
      {R"("at":42.0)", {}},
      {R"("at":-3)", {}},
      {R"("at":1e3)", {}},
      {R"("at":"42")", {}},
      {R"("at":18446744073709551615)", {.at = 18446744073709551615u}},
      {R"("at":18446744073709551616)", {}},
      {R"("sid":"ab-_c.d/e\u00e9f")", {.sid = "ab-_cdef"}},
      {R"("sid":")" + std::string(70, 's') + R"(")", {.sid = std::string(64, 's')}},
      {R"("sid":7)", {}},
      {R"("project":"/")", {}},
      {R"("project":"   ")", {}},
      {R"("project":"/home/me/repo///")", {.project = "repo"}},
      {R"("project":"repo")", {.project = "repo"}},
      {R"("project":"C:\\work\\my repo \\")", {.project = "my repo"}},
      {R"("project":"/x/re\u0001po\u0085")", {.project = "repo"}},
      {R"("project":"/x/)" + std::string(63, 'p') + R"( tail")", {.project = std::string(63, 'p')}},
      {R"("project":"/x/)" + std::string(70, 'p') + R"(")", {.project = std::string(64, 'p')}},
      {R"("project":["a"])", {}},
  };
  for (const auto& c : cases) {
    const auto read = read_fact(R"({"agent":"claude","event":"Stop",)" + c.members + "}");
    ASSERT_TRUE(read) << c.members;
    // A row names only the member it is about, so the required pair is added here; comparing whole
    // facts shows that nothing else changed.
    RelayFact expected = c.fact;
    expected.agent = "claude";
    expected.event = "Stop";
    EXPECT_EQ(read->fact, expected) << c.members;
  }
}

TEST(RelayFactWire, SeqIsAnUnsignedIntegerOrAbsent) {
  struct Case {
    const char* seq;
    std::optional<std::uint64_t> read;
  };
  // 0 is a real number here and differs from none. 7.0 and 7e0 are refused although whole, because
  // only integer notation counts, and 18446744073709551616 is one above the largest 64-bit value.
  const Case cases[] = {
      {"0", 0u},
      {"7", 7u},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"7.0", std::nullopt},
      {"7e0", std::nullopt},
      {"\"7\"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = read_fact(std::string(R"({"agent":"a","event":"e","sid":"s","seq":)") + c.seq + "}");
    // A bad number costs the fact its place in the order, not the fact itself.
    ASSERT_TRUE(read) << c.seq;
    EXPECT_EQ(read->seq, c.read) << c.seq;
  }
}

}  // namespace
}  // namespace tamboa::relay
