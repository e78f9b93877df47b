/*
 * Checks what one decision on a waiting request sets in motion: the answer on the request's reply
 * route, the span and rule files in the config folder, and the events sent to the windows. A test
 * adds a request, usually forwards it into the card list, decides, and then looks at those places.
 * Forwarding has to come before the decision where a span or rule is expected, because a request
 * that is missing from the list is answered without either. Practice cards take another path that
 * needs no bridge and leaves both files alone.
 */
#include "desktop/native/cards/decide.hpp"

#include <nlohmann/json.hpp>

#include "platform/text.hpp"
#include "desktop/native/cards/card_forwarder.hpp"
#include "desktop/native/settings/always_allowed.hpp"
#include "desktop/native/stats/spans.hpp"
#include "road_fixture.hpp"

namespace tamboa::app::app_test {
namespace {

using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

class Decide : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    // Without a live page a decision is refused, as TheBridgeMustRunAndThePageMustLive shows, so
    // the tests start with one open.
    open_live_page();
  }

  // Runs the decision to its end. No value means it was accepted; a string is the text of the
  // refusal.
  std::optional<std::string> decide(std::string id, std::string choice, std::optional<std::string> message = {}) {
    return run(cards::decide_body(road, std::move(id), std::move(choice), std::move(message)));
  }

  // Rules and spans are loaded anew from the config folder at each call, so the tests see what was
  // stored.
  std::vector<always_allowed::AlwaysAllowed> rules() { return always_allowed::load_rules(config); }
  std::vector<stats::SpanRecord> spans() { return stats::read_spans(config); }
};

// Doesn't wait: an empty result means no answer has been delivered, which lets the refusal tests
// check for silence without hanging.
std::optional<Resolution> taken(server::ResolutionReceiver& route) { return route.try_take(); }

TEST_F(Decide, AllowReachesTheHookAndRecordsASpan) {
  auto route = add_waiting("req_a");
  forward();
  EXPECT_EQ(decide("req_a", "allow", "ignored"), std::nullopt);
  const auto got = taken(route);
  ASSERT_TRUE(got);
  EXPECT_TRUE(std::holds_alternative<resolution::Allow>(*got));
  const auto recorded = spans();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].agent, "codex");
  // A single answer makes a span without length, so start and end are the same second.
  EXPECT_EQ(recorded[0].start_unix, recorded[0].end_unix);
  EXPECT_EQ(recorded[0].requests, 1u);
  EXPECT_FALSE(recorded[0].tokens);
  EXPECT_TRUE(rules().empty());
  // Payloads are JSON text, so the quotes belong to the expected string.
  EXPECT_EQ(shell.events_named("dorvel-decision"), (std::vector<Emitted>{{"dorvel", "dorvel-decision", "\"allowed\""}}));
  ASSERT_EQ(shell.answered.size(), 1u);
  EXPECT_EQ(shell.answered[0].first, "req_a");
  EXPECT_NE(shell.answered[0].second, 0u);
  // The file holds exactly the record's form, keys sorted.
  const auto text = read_bytes(config / "spans.json");
  // The times in the middle change from run to run, so the text is compared at its two ends.
  EXPECT_TRUE(text.starts_with(R"([{"agent":"codex","answerMs":[],"endUnix":)")) << text;
  EXPECT_TRUE(text.ends_with(R"(,"tokens":null}])")) << text;
}

TEST_F(Decide, AllowForTheSessionStoresTheFolderOrTheTitleRule) {
  struct Case {
    const char* name;
    std::string project;
    std::string pattern;  // expected
    std::string rule_project;
  };
  // An ordinary absolute folder gets the pattern "*", which covers the whole project. The other
  // projects are too wide, relative, empty or hold a parent part, so the rule falls back to the
  // card's title without its question mark: "Run npm test?" is stored as "Run npm test". The
  // project is kept as written in each case, even with a trailing slash.
  const std::vector<Case> cases = {
      {"a project folder", "/work/app", "*", "/work/app"},
      // A title rule holds only where it was made.
      {"the root", "/", "Run npm test", "/"},
      {"a drive root", "C:\\", "Run npm test", "C:\\"},
      {"the home folder", home.string() + "/", "Run npm test", home.string() + "/"},
      {"a parent part", "/work/../etc", "Run npm test", "/work/../etc"},
      {"a relative folder", "work/app", "Run npm test", "work/app"},
      {"no project", "", "Run npm test", ""},
  };
  const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  int n = 0;
  for (const auto& c : cases) {
    // Rules add up in this file, so it is removed before each case; otherwise the size check below
    // would count earlier rules.
    std::filesystem::remove(config / "always-allowed.json");
    const std::string id = "req_rule" + std::to_string(n++);
    Pending entry;
    entry.id = id;
    entry.session_id = "s";
    entry.tool_name = "Bash";
    entry.command_text = "npm test";
    entry.agent_label = "Codex";
    entry.kind = "permission";
    entry.title = "Run npm test?";
    entry.project = c.project;
    entry.rule_digest = digest;
    auto route = add_waiting(std::move(entry));
    forward();
    EXPECT_EQ(decide(id, "allow_session"), std::nullopt) << c.name;
    const auto got = taken(route);
    ASSERT_TRUE(got) << c.name;
    EXPECT_TRUE(std::holds_alternative<resolution::AllowSession>(*got)) << c.name;
    const auto stored = rules();
    ASSERT_EQ(stored.size(), 1u) << c.name;
    EXPECT_EQ(stored[0].agent, "codex") << c.name;
    EXPECT_EQ(stored[0].pattern, c.pattern) << c.name;
    EXPECT_EQ(stored[0].project, c.rule_project) << c.name;
    // A title rule is tied to the digest of the request it was made from, while a folder rule
    // carries none because it isn't about one command.
    EXPECT_EQ(stored[0].command_sha256, c.pattern == "*" ? std::nullopt : std::optional(digest)) << c.name;
    EXPECT_EQ(stored[0].id.size(), 8u) << c.name;
    EXPECT_TRUE(stored[0].added_at_unix.has_value()) << c.name;
  }
}

TEST_F(Decide, DenyCarriesTheTrimmedMessageCutTo4096Characters) {
  const std::string long_message(5000, 'm');
  const std::string accented = std::string(4095, 'a') + "\u00e9\u00e9";
  struct Case {
    std::optional<std::string> message;
    std::optional<std::string> delivered;
  };
  // A message of blanks counts as no message at all, not as an empty one. Trimming also removes
  // the line break at the end.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"   ", std::nullopt},
      {"  not now \n", "not now"},
      {long_message, std::string(4096, 'm')},
      {accented, std::string(4095, 'a') + "\u00e9"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "req_deny" + std::to_string(n++);
    auto route = add_waiting(id);
    EXPECT_EQ(decide(id, "deny", c.message), std::nullopt);
    const auto got = taken(route);
    ASSERT_TRUE(got);
    const auto* deny = std::get_if<resolution::Deny>(&*got);
    ASSERT_TRUE(deny);
    EXPECT_EQ(deny->message, c.delivered);
  }
  EXPECT_TRUE(spans().empty()) << "a refusal is no granted request";
  EXPECT_EQ(shell.events_named("dorvel-decision").back().payload, "\"denied\"");
}

TEST_F(Decide, RefusalsChangeNothing) {
  auto plain = add_waiting("req_plain");
  // The slot made here just fills the entry. The route checked later is the one add_waiting
  // returns.
  Pending guarded = waiting_entry("req_safe", server::reply_slot(rt.executor()).first);
  guarded.safety = true;
  auto safe = add_waiting(std::move(guarded));
  Pending question = waiting_entry("req_q", server::reply_slot(rt.executor()).first);
  question.kind = "question";
  question.can_answer = true;
  question.prompt = "Which?";
  auto asked = add_waiting(std::move(question));
  forward();
  struct Case {
    const char* id;
    const char* choice;
    std::string error;
  };
  // Choices and ids must match exactly, so a capital letter or a leading space is refused. The
  // last three rows are valid choices on the wrong card: a safety card takes no session rule, and
  // a question takes neither allow nor deny.
  const std::vector<Case> cases = {
      {"req_plain", "Allow", "That choice isn't available."},
      {"req_plain", " allow", "That choice isn't available."},
      {"req_plain", "", "That choice isn't available."},
      {"req_unknown", "allow", "that request is no longer waiting"},
      {"REQ_PLAIN", "allow", "that request is no longer waiting"},
      {"req_safe", "allow_session", "that decision does not match this card"},
      {"req_q", "allow", "that decision does not match this card"},
      {"req_q", "deny", "that decision does not match this card"},
  };
  for (const auto& c : cases) EXPECT_EQ(decide(c.id, c.choice), c.error) << c.id << " " << c.choice;
  // The routes are still empty after the refusals, so the requests stay open. The decision on
  // req_safe below relies on that.
  EXPECT_FALSE(taken(plain));
  EXPECT_FALSE(taken(safe));
  EXPECT_FALSE(taken(asked));
  EXPECT_TRUE(spans().empty());
  EXPECT_TRUE(rules().empty());
  EXPECT_TRUE(shell.events_named("dorvel-decision").empty());
  EXPECT_TRUE(shell.answered.empty());

  // The safety card may still be allowed once, and then no rule follows.
  EXPECT_EQ(decide("req_safe", "allow"), std::nullopt);
  EXPECT_TRUE(taken(safe));
  EXPECT_EQ(spans().size(), 1u);
  EXPECT_TRUE(rules().empty());
}

TEST_F(Decide, TheBridgeMustRunAndThePageMustLive) {
  auto route = add_waiting("req_a");
  run(server::set_page_alive(*bridge, false));
  // The new request arrives while the page is marked as gone, and the route now follows it instead
  // of req_a.
  route = add_waiting("req_b");
  EXPECT_EQ(decide("req_b", "allow"), "the dorvel is not accepting decisions");
  EXPECT_FALSE(taken(route));
  run([](AppState& s) -> runtime::Task<void> {
    auto slot = co_await s.running_bridge.lock();
    slot->reset();
  }(state));
  // The page is still gone, yet the message differs from the one above, so the missing bridge is
  // reported before the page is considered.
  EXPECT_EQ(decide("req_b", "allow"), "Tam Boa isn't ready yet.");
}

TEST_F(Decide, PracticeCardsAreSettledHereAlone) {
  // The bridge is taken away first, so a decision that succeeds afterwards can't have used it.
  run([](AppState& s) -> runtime::Task<void> {
    auto slot = co_await s.running_bridge.lock();
    slot->reset();
  }(state));
  shell.open("onboard");
  Card practice;
  practice.id = "practice";
  practice.agent_label = "Claude Code";
  practice.title = "npm test";
  practice.kind = "permission";
  practice.index = 1;
  practice.total = 2;
  practice.practice = true;
  Card other;
  other.id = "req_other";
  other.index = 2;
  other.total = 2;
  store_cards({practice, other});
  EXPECT_EQ(decide("practice", "allow_session"), std::nullopt) << "no bridge is needed";
  ASSERT_EQ(stored_cards().size(), 1u);
  EXPECT_EQ(stored_cards()[0].index, 2u) << "the bridge's numbering stays";
  const auto permissions = shell.events_named("permissions");
  ASSERT_EQ(permissions.size(), 1u);
  EXPECT_EQ(permissions[0].payload, cards::serialize_cards({other}));
  // The window hears "allow" although the choice was "allow_session", as practice makes no
  // distinction and stores no rule.
  EXPECT_EQ(shell.events_named("onboard_try_result"),
            (std::vector<Emitted>{{"onboard", "onboard_try_result", "\"allow\""}}));
  EXPECT_TRUE(shell.events_named("dorvel-decision").empty());
  EXPECT_TRUE(spans().empty());
  EXPECT_TRUE(rules().empty());

  // The practice flag isn't set on this card, so its id is what marks it as practice.
  Card named;
  named.id = "practice-2";
  store_cards({named});
  EXPECT_EQ(decide("practice-2", "deny"), std::nullopt);
  EXPECT_EQ(shell.events_named("onboard_try_result").back().payload, "\"deny\"");
}

TEST_F(Decide, ACardGoneFromTheListIsStillAnsweredWithoutBookkeeping) {
  // No forward() follows, so the request waits on the bridge but has no card in the list. The hook
  // still gets its answer and the decision event still goes out, while the span and the rule,
  // which need the card, are left out.
  auto route = add_waiting("req_a");
  EXPECT_EQ(decide("req_a", "allow_session"), std::nullopt);
  EXPECT_TRUE(taken(route));
  EXPECT_TRUE(spans().empty());
  EXPECT_TRUE(rules().empty());
  EXPECT_EQ(shell.events_named("dorvel-decision").size(), 1u);
  EXPECT_TRUE(shell.answered.empty()) << "the forwarder never saw it";
}

TEST_F(Decide, SpansKeepTheNewest2000AndDropUnreadableElements) {
  // Two elements that can't be read come first: a bare number, and an object without tokens,
  // requests and answerMs.
  std::string file = "[1,{\"agent\":\"nobody\",\"startUnix\":1,\"endUnix\":1}";
  for (int i = 0; i < 2000; ++i) {
    file += ",{\"agent\":\"Claude Code\",\"startUnix\":" + std::to_string(i) + ",\"endUnix\":" + std::to_string(i) +
            ",\"tokens\":5,\"requests\":2,\"answerMs\":[7]}";
  }
  file += "]";
  std::filesystem::create_directories(config);
  write_bytes(config / "spans.json", file);
  auto route = add_waiting("req_a");
  forward();
  EXPECT_EQ(decide("req_a", "allow"), std::nullopt);
  const auto recorded = spans();
  // The file starts with 2002 elements. Dropping the two unreadable ones leaves 2000, the new span
  // makes 2001, and the limit removes the oldest, the one with startUnix 0.
  ASSERT_EQ(recorded.size(), 2000u);
  EXPECT_EQ(recorded.front().start_unix, 1) << "the oldest went";
  // The dropped "nobody" element also had startUnix 1, so this check tells the two apart. It also
  // shows the label "Claude Code" coming back as "claude-code".
  EXPECT_EQ(recorded.front().agent, "claude-code");
  EXPECT_EQ(recorded.front().tokens, 5u);
  EXPECT_EQ(recorded.back().agent, "codex");
  const auto text = read_bytes(config / "spans.json");
  EXPECT_EQ(text.find("nobody"), std::string::npos);
  // Counts the raw elements on disk, since spans() goes through the reader, which could hide
  // leftovers.
  EXPECT_EQ(nlohmann::json::parse(text).size(), 2000u);
}

}  // namespace
}  // namespace tamboa::app::app_test
