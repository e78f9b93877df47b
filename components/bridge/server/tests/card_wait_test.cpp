/*
 * Runs the hook steps that hold an agent's request on a card until a person answers, the wait ends
 * or a rule decides. A test starts a hook as a coroutine, reads the published card list from
 * card_channel, answers with resolve_request and compares the hook's reply. The subscription comes
 * before the hook whose card is read, so that its first list is not missed. Where two hooks should
 * share a card, the test waits until the second has joined before it answers.
 */
#include "bridge/server/card_wait.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

#include "adapters/claude/decision.hpp"
#include "adapters/command/decision_reply.hpp"
#include "adapters/command/fallback_reply.hpp"
#include "platform/text.hpp"
#include "bridge/server/command_wait.hpp"
#include "bridge/server/hook_claude.hpp"
#include "bridge/server/hook_command.hpp"
#include "bridge/server/hook_reply_body.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/resolve_request.hpp"
#include "bridge_fixture.hpp"
#include "tests/support/json_fixture.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::server::server_test {
namespace {

using test_json::payload;

// Sent in the Bearer header of the hook requests below. FolderRules also sets it as the token of
// the bridge it builds, so header and setting have to stay the same string.
const std::string card_token(64, 'e');

class CardFlows : public BridgeTest {
 protected:
  // A card asked for on its own holds no turn of the hook steps.
  StepsTurn no_turn_;

  // The page is marked alive before the bridge is handed out, because these tests expect hooks to
  // be held on a card. The limit test clears page_alive again to see the other case.
  std::shared_ptr<BridgeState> live_bridge(BridgeConfig config = {}) {
    auto bridge = make(std::move(config));
    run(set_page_alive(*bridge, true));
    return bridge;
  }

  // Starts the task on the runtime and returns without waiting, so the test can answer the card
  // while the hook is still held. An exception inside the task comes out of get() on the future.
  template <class T>
  std::future<T> later(runtime::Task<T> task) {
    return boost::asio::co_spawn(rt.executor(), std::move(task), boost::asio::use_future);
  }

  // The agent and body are pasted into the JSON unescaped: body has to be a complete JSON value
  // and agent must hold no quotes.
  std::future<HttpResponse> command(const std::shared_ptr<BridgeState>& bridge, std::string agent, std::string body) {
    HttpRequest request{"POST", "/hook/command", "127.0.0.1", {"Bearer " + card_token},
                        R"({"agent":")" + agent + R"(","payload":)" + body + "}"};
    return later(hook_command(bridge, std::move(request)));
  }

  // Calls await_card directly, without a route around it. An empty optional in the future means
  // the hook is not a prompt for a card, while a response with an empty body is still an answer.
  // Input that cannot be read fails the test but goes on with a default value, so the caller still
  // gets a usable future.
  std::future<std::optional<HttpResponse>> card(const std::shared_ptr<BridgeState>& bridge, const std::string& input) {
    auto read = live::read_claude_hook_input(input);
    EXPECT_TRUE(read) << input;
    return later(await_card(bridge, read.value_or(live::ClaudeHookInput{}), no_turn_));
  }

  // Each published value is the whole list of open cards, not a change to it. A timeout records a
  // failure and returns an empty list, so a caller that expects an empty list still needs a real
  // publication to pass.
  std::vector<Card> next_cards(runtime::Listener<std::vector<Card>>& listener) {
    auto got = run(next_value(listener, 5s));
    EXPECT_TRUE(got);
    return got.value_or(std::vector<Card>{});
  }
};

// The plan starts with an empty line and then a heading, so the expected title "Ship the importer"
// shows that blank lines are passed over and the heading marks removed.
constexpr const char* plan_input =
    R"({"hook_event_name":"PermissionRequest","session_id":"p1","cwd":"/w","tool_name":"ExitPlanMode","tool_input":{"plan":"\n## Ship the importer\nthen tests"}})";

TEST_F(CardFlows, APlanCardIsSharedByItsSessionsRepeats) {
  auto bridge = live_bridge();
  auto cards = bridge->card_channel.subscribe();
  auto first = card(bridge, plan_input);
  const auto shown = next_cards(cards);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "plan");
  EXPECT_EQ(shown[0].title, "Ship the importer");
  EXPECT_EQ(shown[0].agent_label, "Claude Code");
  auto second = card(bridge, plan_input);
  // Joining leaves the card list the test has already read as it was, so the test polls the book
  // instead. Without this wait the answer could arrive before the second hook, which would then
  // find no card to join. The joined list counts only the later hook, so 1 means that both are
  // attached.
  EXPECT_TRUE(runtime_test::eventually([&] {
    // The bridge is passed as a parameter, so the coroutine frame owns a shared_ptr and relies on
    // no capture. The lock is needed because the second hook may be changing the book at this
    // moment.
    return run([](std::shared_ptr<BridgeState> b) -> runtime::Task<std::size_t> {
      auto held = co_await b->pending_lock.lock();
      co_return b->book.pending.empty() ? 0 : b->book.pending[0].joined.size();
    }(bridge)) == 1;
  }));
  EXPECT_EQ(run(resolve_request(*bridge, shown[0].id, reply::Deny{"smaller steps"})), std::nullopt);
  // The expected reply is built from the tool input and the typed reason, with false for the
  // refusal. Both hooks must return exactly this body, whichever of them opened the card.
  const auto want = json_text::compact(decision::permission_request_decision_reply(
      false, payload(R"({"plan":"\n## Ship the importer\nthen tests"})"), "smaller steps"));
  for (auto* hook : {&first, &second}) {
    const auto got = hook->get();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200u);
    EXPECT_EQ(got->body, want);
  }
}

// One card carries three questions: the prompt and the two options shown come from the first,
// while the questions list holds them all. The last has an empty options list and the card can
// still be answered.
TEST_F(CardFlows, AQuestionCardTakesEveryQuestionAndTheAnswersGoBack) {
  auto bridge = live_bridge();
  auto cards = bridge->card_channel.subscribe();
  const std::string asked =
      R"({"hook_event_name":"PreToolUse","session_id":"q1","cwd":"/w","tool_name":"AskUserQuestion","tool_input":{"questions":[)"
      R"({"question":"Which database?","options":[{"label":"Postgres"},{"label":"SQLite"}]},)"
      R"({"question":"Which port?","options":[{"label":"5432"}]},{"question":"Seed it?","options":[]}]}})";
  auto hook = card(bridge, asked);
  const auto shown = next_cards(cards);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "question");
  EXPECT_EQ(shown[0].prompt, "Which database?");
  EXPECT_EQ(shown[0].detail, "AskUserQuestion \u00b7 /w");
  EXPECT_EQ(shown[0].options.size(), 2u);
  EXPECT_EQ(shown[0].questions.size(), 3u);
  EXPECT_TRUE(shown[0].can_answer);
  // The list holds one answer per question, in the order asked: "Postgres", "5432", and "yes" as
  // free text for the question without options. The expected body below is built from this same
  // list.
  EXPECT_EQ(run(resolve_request(*bridge, shown[0].id, reply::Answer{"Postgres", {"Postgres", "5432", "yes"}})),
            std::nullopt);
  const auto got = hook.get();
  ASSERT_TRUE(got);
  const auto input = payload(asked)["tool_input"];
  const std::vector<std::string> answers = {"Postgres", "5432", "yes"};
  EXPECT_EQ(got->body, json_text::compact(decision::question_answers(input, answers)));
  // The answer removes the card and publishes an empty list. Reading it here also matters for the
  // 50 ms check further down, which would otherwise pick up this publication and fail.
  EXPECT_TRUE(next_cards(cards).empty());

  // Its PermissionRequest is answered at once and makes no card.
  const std::string permission = R"({"hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion"})";
  const auto at_once = card(bridge, permission).get();
  ASSERT_TRUE(at_once);
  EXPECT_EQ(at_once->body, "");
  // Nothing may be published within the 50 ms. This check uses up its whole time when it passes,
  // so the window is kept short.
  EXPECT_FALSE(run(next_value(cards, 50ms)));
  // Not a prompt tool: the route goes on by itself.
  EXPECT_FALSE(card(bridge, R"({"hook_event_name":"PreToolUse","tool_name":"Bash"})").get());
}

// The wait runs out after 80 ms with no answer: the hook gets a present but empty reply, and the
// card is taken off the published list.
TEST_F(CardFlows, APlanCardNobodyAnswersEndsEmptyAtTheLimit) {
  auto bridge = live_bridge({.card_wait = 80ms, .reply_margin = 0ms});
  auto cards = bridge->card_channel.subscribe();
  auto hook = card(bridge, plan_input);
  ASSERT_EQ(next_cards(cards).size(), 1u);
  const auto got = hook.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, "");
  EXPECT_TRUE(next_cards(cards).empty());

  // With the page gone the reply is again present and empty, not an empty optional, which would
  // tell the route to go on by itself.
  bridge->page_alive.store(false);
  const auto closed = card(bridge, plan_input).get();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->body, "");
}

// Only so many hooks run their steps at once; each lets its turn go before
// its card waits, so a burst of waiting hooks never stalls behind the first
// few, on either route.
TEST_F(CardFlows, MoreWaitingHooksThanRunTheirStepsAtOnceAllGetTheirCards) {
  auto bridge = live_bridge();
  const auto claude = [&](std::string body) {
    return later(hook_claude(bridge, HttpRequest{"POST", "/hook/claude", "127.0.0.1", {"Bearer " + card_token},
                                                 std::move(body)}));
  };
  // Each of the three kinds exceeds the limit on its own, so both routes are overfilled. With a
  // limit of 8, for example, each would be 12 and 36 hooks would wait, 24 of them on the command
  // route.
  const int each = static_cast<int>(hook_steps_at_once) + 4;
  std::vector<std::future<HttpResponse>> hooks;
  // The number goes into each session id, and the three kinds use different prefixes, so no two
  // hooks count as repeats. Hooks that joined a card would leave fewer pending entries than hooks,
  // and the count below would never be reached.
  for (int i = 0; i < each; ++i) {
    const std::string n = std::to_string(i);
    hooks.push_back(command(bridge, "codex",
                            R"({"hook_event_name":"PermissionRequest","session_id":"x)" + n +
                                R"(","tool_name":"shell","tool_input":{"command":"make"},"cwd":"/w"})"));
    // A Claude plan through the command route waits inside its steps.
    hooks.push_back(command(bridge, "claude",
                            R"({"hook_event_name":"PermissionRequest","session_id":"p)" + n +
                                R"(","cwd":"/w","tool_name":"ExitPlanMode","tool_input":{"plan":"step )" + n + R"("}})"));
    hooks.push_back(claude(R"({"hook_event_name":"PermissionRequest","session_id":"c)" + n +
                           R"(","cwd":"/w","tool_name":"Bash","tool_input":{"command":"make )" + n + R"("}})"));
  }
  const auto waiting = [&] {
    return run([](std::shared_ptr<BridgeState> b) -> runtime::Task<std::size_t> {
      auto held = co_await b->pending_lock.lock();
      co_return b->book.pending.size();
    }(bridge));
  };
  EXPECT_TRUE(runtime_test::eventually([&] { return waiting() == hooks.size(); })) << waiting() << " cards";
  // Ends the waits without an answer, after all the cards have been counted. Handing back earlier
  // would release hooks before the test had seen them waiting together.
  run(hand_back_all(*bridge));
  // A bounded wait makes a stalled hook fail the test instead of hanging it, as a plain get()
  // would.
  for (auto& hook : hooks) ASSERT_EQ(hook.wait_for(runtime_test::kHangGuard), std::future_status::ready);
}

TEST(CardTexts, PlanTitlesAndPromptKinds) {
  // In the second row the blank line, the bare heading marks, both kinds of path and the line with
  // a link are passed over until "Real line" is left. When no line qualifies, as in the last two
  // rows, the tool name is the title. The first row also shows that a carriage return does not end
  // up in the title.
  const std::pair<const char*, const char*> titles[] = {
      {"# Plan\r\nsteps", "Plan"},
      {"   \n### \n/home/me/a.md\nC:\\work\nsee https://x.org\nReal line", "Real line"},
      {"/only/paths\n\\\\server", "ExitPlanMode"},
      {"", "ExitPlanMode"},
  };
  for (const auto& [plan, title] : titles) EXPECT_EQ(plan_title(plan), title) << plan;
  // A title of 100 characters is cut to 80.
  EXPECT_EQ(text::char_count(plan_title(std::string(100, 'x'))), 80u);
  EXPECT_EQ(prompt_kind("ExitPlanMode"), "plan");
  EXPECT_EQ(prompt_kind("AskUserQuestion"), "question");
  EXPECT_EQ(prompt_kind("Bash"), "permission");
}

// The folder rule test needs this cwd, and the VS Code test swaps the first "t1" in the text for
// "t9", so that text must not appear before the tool_use_id.
constexpr const char* codex_bash =
    R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"Bash","tool_input":{"command":"npm test"},"cwd":"/home/me/app","tool_use_id":"t1"})";

TEST_F(CardFlows, TwoHooksOfOneToolCallShareTheCard) {
  auto bridge = live_bridge();
  auto cards = bridge->card_channel.subscribe();
  auto first = command(bridge, "codex", codex_bash);
  const auto shown = next_cards(cards);
  ASSERT_EQ(shown.size(), 1u);
  auto second = command(bridge, "codex", codex_bash);
  EXPECT_TRUE(runtime_test::eventually([&] {
    return run([](std::shared_ptr<BridgeState> b) -> runtime::Task<std::size_t> {
      auto held = co_await b->pending_lock.lock();
      co_return b->book.pending.empty() ? 0 : b->book.pending[0].joined.size();
    }(bridge)) == 1;
  }));
  EXPECT_EQ(run(resolve_request(*bridge, shown[0].id, reply::Allow{})), std::nullopt);
  EXPECT_EQ(first.get().body, second.get().body);
  // Had the second hook opened a card of its own, the list after the answer would still hold one.
  EXPECT_TRUE(next_cards(cards).empty()) << "the answer removed the one card";
}

// A vscode hook with no card to join is answered at once as "lifecycle" and leaves nothing
// pending. Once another hook holds a card for the same tool call, it waits on that card and shares
// the answer.
TEST_F(CardFlows, AVsCodeHookOnlyJoins) {
  auto bridge = live_bridge();
  const std::string hook =
      R"({"hook_event_name":"PreToolUse","session_id":"v1","tool_name":"Bash","tool_input":{"command":"npm test"},"permission_mode":"default","tool_use_id":"t9"})";
  const auto alone = command(bridge, "vscode", hook).get();
  EXPECT_EQ(alone.body, reply_json(HookReply{}, "lifecycle").body);
  // Read without the lock, which is fine only because the one hook started so far has already
  // returned.
  EXPECT_TRUE(bridge->book.pending.empty());

  auto cards = bridge->card_channel.subscribe();
  // The session ids differ, s1 here and v1 in the vscode hook. What the two have in common is the
  // tool call: the same tool, command and tool_use_id "t9".
  auto own = command(bridge, "codex", std::string(codex_bash).replace(std::string(codex_bash).find("t1"), 2, "t9"));
  const auto shown = next_cards(cards);
  ASSERT_EQ(shown.size(), 1u);
  auto joined = command(bridge, "vscode", hook);
  EXPECT_TRUE(runtime_test::eventually([&] {
    return run([](std::shared_ptr<BridgeState> b) -> runtime::Task<std::size_t> {
      auto held = co_await b->pending_lock.lock();
      co_return b->book.pending.empty() ? 0 : b->book.pending[0].joined.size();
    }(bridge)) == 1;
  }));
  EXPECT_EQ(run(resolve_request(*bridge, shown[0].id, reply::Deny{})), std::nullopt);
  EXPECT_NE(joined.get().body.find(R"("result":"card")"), std::string::npos);
  EXPECT_NE(own.get().body.find(R"("result":"card")"), std::string::npos);
}

TEST_F(CardFlows, ACopilotQuestionIsAnsweredWithTheAnswerPrefix) {
  auto bridge = live_bridge();
  auto cards = bridge->card_channel.subscribe();
  const std::string asked =
      R"({"hook_event_name":"permissionRequest","sessionId":"c7","toolName":"ask_user","toolArgs":{"questions":[)"
      R"({"question":"Name the branch?"},{"question":"Push it?"}]}})";
  auto hook = command(bridge, "copilot", asked);
  const auto shown = next_cards(cards);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "question");
  EXPECT_EQ(shown[0].title, "Name the branch?");
  EXPECT_EQ(shown[0].questions.size(), 2u);
  EXPECT_TRUE(shown[0].can_answer);
  EXPECT_EQ(run(resolve_request(*bridge, shown[0].id, reply::Answer{"x", {"topic/a", "yes"}})), std::nullopt);
  // The answers travel as the reason of a deny, joined with "; ". They come from the list, so
  // "topic/a; yes" appears and the single answer "x" does not.
  const auto want = command::decision_reply(CommandAgent::copilot, Decision::deny,
                                            "The user answered on Tam Boa: topic/a; yes");
  EXPECT_EQ(hook.get().body, reply_json(want, "card").body);
}

// Both hooks return although nobody answers, and their replies are marked "lifecycle" rather than
// "card". The empty book at the end confirms that neither left a card behind.
TEST_F(CardFlows, AnAgentThatAsksItselfIsPassedBack) {
  auto bridge = live_bridge();
  // Grok's own "always approve" mode needs no card.
  const std::string grok =
      R"({"hook_event_name":"PreToolUse","session_id":"g1","tool_name":"run_terminal_command","tool_input":{"command":"ls"},"permission_mode":"always-approve","cwd":"/w"})";
  EXPECT_EQ(command(bridge, "grok", grok).get().body,
            reply_json(command::pass_through_reply(CommandAgent::grok, payload(grok)), "lifecycle").body);
  // A Codex question is asked in Codex's own window.
  const std::string question =
      R"({"hook_event_name":"PermissionRequest","session_id":"s3","tool_name":"AskUserQuestion","tool_input":{"questions":[{"question":"Why?"}]}})";
  EXPECT_EQ(command(bridge, "codex", question).get().body,
            reply_json(command::pass_through_reply(CommandAgent::codex, payload(question)), "lifecycle").body);
  EXPECT_TRUE(bridge->book.pending.empty());
}

// Builds its own runtime and bridge, because the rule has to come from a file in the bridge's
// config folder.
class FolderRules : public tamboa::testing::TempHome {};

TEST_F(FolderRules, AFolderRuleAllowsTheAgentsRequestsInsideIt) {
  std::filesystem::create_directories(config);
  // The first rule covers any codex command under the folder that codex_bash names as its cwd. The
  // second names the same command but another agent, so the expected "always-rule-folder" can only
  // come from the first.
  tamboa::testing::write_bytes(config / "always-allowed.json", R"([["codex","*","/home/me/app"],["gemini","npm test"]])");
  runtime::Runtime rt(runtime::RuntimeOptions{.workers = 2});
  rt.start();
  {
    // This block lets go of the bridge before the runtime stops, since the bridge was built on the
    // runtime's executors.
    BridgeConfig settings;
    settings.token = card_token;
    settings.config_dir = config;
    auto bridge = make_bridge_state(settings, rt.executor(), rt.blocking_executor(), 0);
    run_task(rt.executor(), set_page_alive(*bridge, true));
    HttpRequest request{"POST", "/hook/command", "127.0.0.1", {"Bearer " + card_token},
                        std::string(R"({"agent":"codex","payload":)") + codex_bash + "}"};
    const auto got = run_task(rt.executor(), hook_command(bridge, request));
    // A standing rule still answers each request with allow_once, so the agent is given no lasting
    // permission of its own.
    const auto want = command::permission_reply(CommandAgent::codex, Decision::allow_once, std::nullopt, payload(codex_bash));
    EXPECT_EQ(got.body, reply_json(want, "always-rule-folder").body);
    EXPECT_TRUE(bridge->book.pending.empty());
  }
  rt.stop();
  rt.join();
}

}  // namespace
}  // namespace tamboa::server::server_test
