/*
 * Checks the way from a waiting request to a card and from a card to its JSON text.
 * cards_from_pending numbers the entries and derives the agent, and serialize_card and
 * serialize_cards write the result; the expected texts are spelled out byte for byte, so member
 * order and left-out members are part of what is held fixed. The remaining tests cover the helpers
 * for agent names, request ids and long commands. No test depends on another, as each builds its
 * own entries.
 */
#include "bridge/server/card.hpp"
#include "bridge/server/pending.hpp"

#include <gtest/gtest.h>

namespace tamboa {
namespace {

// Fills the optional members except whole_command, so the full card shows no "command". The values
// are picked for their edges: quotes, a backslash and non-ASCII text to escape or keep, a diff
// line without a number, and a question without options.
Pending full_entry() {
  Pending entry;
  entry.id = "req_0123456789abcdef0123456789abcdef";
  entry.session_id = "sess-1";
  entry.tool_name = "AskUserQuestion";
  entry.command_text = "Which?";
  entry.agent_label = " Claude Code ";
  entry.title = "Edit \"a\u00e9.txt\"?";
  entry.detail = "Edit \u00b7 C:\\w";
  entry.kind = "question";
  entry.prompt = "Which?";
  entry.options = {{"Yes", "go"}, {"No", ""}};
  entry.diff = {{1, "ctx", "a"}, {std::nullopt, "del", "b"}, {2, "add", "B"}};
  entry.questions = {{"Which?", {{"Yes", "go"}}}, {"Empty?", {}}};
  entry.plan = "1. do it";
  entry.project = "c:/w";
  entry.can_answer = true;
  entry.safety = true;
  return entry;
}

TEST(Card, FullCardWritesEveryMemberInOrder) {
  std::vector<Pending> pending;
  pending.push_back(full_entry());
  const auto cards = server::cards_from_pending(pending);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards::serialize_card(cards[0]),
            R"({"id":"req_0123456789abcdef0123456789abcdef","agentLabel":" Claude Code ",)"
            R"("title":"Edit \"a)" "\u00e9" R"(.txt\"?","detail":"Edit )" "\u00b7" R"( C:\\w",)"
            R"("index":1,"total":1,"kind":"question","prompt":"Which?",)"
            R"("options":[{"label":"Yes","description":"go"},{"label":"No","description":""}],)"
            R"("safety":true,)"
            R"("diff":[{"n":1,"op":"ctx","text":"a"},{"n":null,"op":"del","text":"b"},)"
            R"({"n":2,"op":"add","text":"B"}],)"
            R"("questions":[{"prompt":"Which?","options":[{"label":"Yes","description":"go"}]},)"
            R"({"prompt":"Empty?","options":[]}],)"
            R"("plan":"1. do it","practice":false,"agent":"claude","text":"Which?",)"
            R"("canAnswer":true,"jumpTarget":"sess-1","project":"c:/w"})");
}

TEST(Card, EmptyOptionalMembersAreLeftOut) {
  std::vector<Pending> pending(1);
  pending[0].kind = "permission";
  // A bare entry still writes its empty strings, its empty options and its three flags. Diff,
  // questions, plan, agent, text, jumpTarget and project vanish instead of appearing as empty
  // values.
  const auto cards = server::cards_from_pending(pending);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards::serialize_card(cards[0]),
            R"({"id":"","agentLabel":"","title":"","detail":"","index":1,"total":1,)"
            R"("kind":"permission","prompt":"","options":[],"safety":false,)"
            R"("practice":false,"canAnswer":false})");
}

TEST(Card, DiffLineZeroIsANumberAndMissingIsNull) {
  Card card;
  card.diff = {{0, "+", "z"}, {std::nullopt, " ", ""}};
  EXPECT_NE(cards::serialize_card(card).find(
                R"("safety":false,"diff":[{"n":0,"op":"+","text":"z"},{"n":null,"op":" ","text":""}],)"
                R"("practice":false,)"),
            std::string::npos);
}

TEST(Card, BrokenUtf8IsWrittenAsValidJson) {
  Card card;
  // The byte 0xff never occurs in valid UTF-8; it has to become U+FFFD, or the text would not be
  // valid JSON.
  card.title = "a\xff";
  EXPECT_NE(cards::serialize_card(card).find(R"("title":"a)" "\ufffd" R"(")"), std::string::npos);
}

TEST(Card, ListIsNumberedFromOneInPendingOrder) {
  std::vector<Pending> pending(5);
  for (int i = 0; i < 5; ++i) pending[i].id = "req_" + std::to_string(i);
  const auto cards = server::cards_from_pending(pending);
  ASSERT_EQ(cards.size(), 5u);
  for (std::uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(cards[i].id, "req_" + std::to_string(i));
    EXPECT_EQ(cards[i].index, i + 1);
    EXPECT_EQ(cards[i].total, 5u);
  }
  const auto json = cards::serialize_cards(cards);
  EXPECT_EQ(json.front(), '[');
  // The last of five entries reads 5 of 5; numbering from 0 would show 4.
  EXPECT_NE(json.find(R"("id":"req_4","agentLabel":"","title":"","detail":"","index":5,"total":5)"),
            std::string::npos);
  EXPECT_TRUE(server::cards_from_pending({}).empty());
  EXPECT_EQ(cards::serialize_cards({}), "[]");
}

// The list's text is written in one pass; it must read as the cards' own
// texts joined in order, whatever members each card leaves out.
TEST(Card, ListTextIsEachCardsTextInOrder) {
  std::vector<Pending> pending(3);
  pending[0] = full_entry();
  pending[1].kind = "permission";
  // A broken byte, a newline and a quote together, so the one-pass writer must escape exactly as
  // the single-card writer does.
  pending[2].title = "b\xff\n\"";
  pending[2].diff = {{std::nullopt, "+", "x"}};
  const auto cards = server::cards_from_pending(pending);
  const std::string joined = "[" + cards::serialize_card(cards[0]) + "," + cards::serialize_card(cards[1]) + "," +
                             cards::serialize_card(cards[2]) + "]";
  EXPECT_EQ(cards::serialize_cards(cards), joined);
  // A list of one must carry no comma.
  EXPECT_EQ(cards::serialize_cards({cards[1]}), "[" + cards::serialize_card(cards[1]) + "]");
  EXPECT_NE(joined.find(R"("title":"b)" "\ufffd" R"(\n\"")"), std::string::npos);
}

TEST(Card, AgentMatchKeyFoldsClaude) {
  // Blanks and newlines at the ends go and case is folded, but only "claude" and "claude code"
  // become "claude". Two blanks inside the name, or another word after it, keep the label as its
  // own key.
  const std::pair<const char*, const char*> rows[] = {
      {"Claude Code", "claude"}, {" CLAUDE ", "claude"}, {"claude code\n", "claude"},
      {"Claude  Code", "claude  code"}, {"Claude Desktop", "claude desktop"},
      {" Codex ", "codex"}, {"", ""},
  };
  for (const auto& [label, key] : rows) EXPECT_EQ(server::agent_match_key(label), key) << label;
}

TEST(Card, AgentLabelIsTheDisplayNameWhenItReadsBackAsTheAgent) {
  // Known agents get their display name even from another spelling, such as " GEMINI " to
  // "Gemini", while "factory", "kimi" and unknown words come back unchanged.
  const std::pair<const char*, const char*> rows[] = {
      {"codex", "Codex"},          {"copilot", "Copilot"},   {"claude", "Claude Code"},
      {"Copilot CLI", "Copilot"},  {" GEMINI ", "Gemini"},   {"opencode", "OpenCode"},
      {"grok", "Grok"},            {"factory", "factory"},   {"kimi", "kimi"},
      {"my-agent", "my-agent"},    {"", ""},
  };
  for (const auto& [word, label] : rows) EXPECT_EQ(server::agent_card_label(word), label) << word;
}

TEST(Card, RequestIdIsReqAndThirtyTwoHexDigits) {
  const auto a = server::new_request_id();
  const auto b = server::new_request_id();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  // Four characters of "req_" and 32 hex digits make 36.
  ASSERT_EQ(a->size(), 36u);
  EXPECT_EQ(a->substr(0, 4), "req_");
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef", 4), std::string::npos);
  EXPECT_EQ((*a)[4 + 12], '4');  // version nibble
}

TEST(Card, CarriesTheWholeCommandUpTo4KiBThenSaysHowMuchIsLeft) {
  const std::string tail = " -mtime +30 -delete";
  const std::string long_find = "find /srv/logs " + std::string(300, 'x') + tail;
  // Exactly 4096 bytes is still shown whole, with no note; the row with "zz" added goes over by
  // two.
  const std::string at_limit(4096, 'a');
  // 4095 ASCII bytes then a two-byte character: the character does not fit.
  const std::string split = std::string(4095, 'b') + "\u00e9\u00e9";
  const struct {
    std::string command;
    std::string shown;
  } rows[] = {
      {"", ""},
      {long_find, long_find},
      {at_limit, at_limit},
      {at_limit + "zz", at_limit + "\n\u2026 2 more characters"},
      {split, std::string(4095, 'b') + "\n\u2026 2 more characters"},
  };
  for (const auto& row : rows) EXPECT_EQ(cards::shown_command(row.command), row.shown) << row.command.size();

  Pending entry;
  entry.id = "req_1";
  entry.title = "Run find /srv/logs x?";
  entry.whole_command = long_find;
  std::vector<Pending> pending;
  pending.push_back(std::move(entry));
  const auto made = server::cards_from_pending(pending);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].title, "Run find /srv/logs x?");
  const std::string json = cards::serialize_card(made[0]);
  EXPECT_NE(json.find(R"("command":"find /srv/logs xxx)"), std::string::npos) << json;
  // The command is 334 bytes long, so both its start and its end must be there. The closing brace
  // right after it shows that "command" is the last member.
  EXPECT_NE(json.find(R"(x -mtime +30 -delete"})"), std::string::npos) << json;
  Card plain;
  plain.id = "req_2";
  // Without a command the member is left out, not written as an empty string.
  EXPECT_EQ(cards::serialize_card(plain).find("\"command\""), std::string::npos);
}

}  // namespace
}  // namespace tamboa
