/*
 * Tests the route that takes hooks from several agents, each body naming the agent and carrying
 * its payload. A request that waits is posted from its own thread, shows up on the card channel
 * and is resolved by the test; the reply is then compared with one built by the same command
 * functions the expected case calls for. The session row and the list of arrivals show what the
 * route did besides replying. Page silence and repeated hooks are driven by the fixture's clock,
 * which the tests move by hand, while card waits simply run out. The body parser is also tested
 * alone.
 */
#include "bridge/server/hook_command.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <future>

#include "adapters/command/decision_reply.hpp"
#include "adapters/command/fallback_reply.hpp"
#include "adapters/live/tool_activity.hpp"
#include "bridge/server/bridge_start.hpp"
#include "bridge/server/command_body.hpp"
#include "bridge/server/hook_arrivals.hpp"
#include "bridge/server/hook_reply_body.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/resolve_request.hpp"
#include "bridge_fixture.hpp"
#include "route_fixture.hpp"
#include "http_client.hpp"
#include "bridge/diag/log_writer.hpp"
#include "tests/support/json_fixture.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::server::server_test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using test_json::payload;

const std::string& command_token = route_token;

using Answer = HttpAnswer;

Answer post_command(std::uint16_t port, const std::string& path, const std::string& body,
            const std::string& bearer = command_token) {
  return blocking_post(port, path, body, bearer);
}

// The payload text is pasted in as it stands, without quoting or escaping. It must be valid JSON
// by itself, and odd escapes in it reach the bridge unchanged.
std::string command_body(std::string_view agent, std::string_view payload_text) {
  return R"({"agent":")" + std::string(agent) + R"(","payload":)" + std::string(payload_text) + "}";
}

// Uses reply_json for the outer wrapping, so a comparison with it tests which agent reply and
// which result word were chosen, not how the wrapper is laid out.
std::string reply_body(const HookReply& reply, std::string_view result) {
  return reply_json(reply, result).body;
}

constexpr const char* codex_bash =
    R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"Bash","tool_input":{"command":"npm test"},"cwd":"/home/me/app","tool_use_id":"t1"})";
// Also a Bash call in session s1. The other tool use id and command make it a request of its own,
// so together with codex_bash it gives two cards in one session.
constexpr const char* codex_edit =
    R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"Bash","tool_input":{"command":"make"},"cwd":"/home/me/app","tool_use_id":"t2"})";
// This agent sends camel-case keys and no tool use id.
constexpr const char* copilot_shell =
    R"({"hook_event_name":"permissionRequest","sessionId":"c1","toolName":"shell","toolArgs":{"command":"ls -la"},"cwd":"/home/me/app"})";
constexpr const char* codex_allow =
    R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";

class HookCommand : public RouteTest {
 protected:
  // Sends from a second thread, since the reply arrives only after the test thread has dealt with
  // the card.
  std::future<Answer> post_later(std::uint16_t port, std::string body) {
    return std::async(std::launch::async, [port, body = std::move(body)] { return post_command(port, "/hook/command", body); });
  }

  // The words come in the order the hooks noted them, oldest first, so a whole exchange can be
  // compared as one list.
  std::vector<std::string> arrival_words(BridgeState& bridge) {
    std::vector<std::string> words;
    for (const auto& hook : run(recent_hooks(bridge))) words.push_back(hook.arrival.word);
    return words;
  }


};

TEST_F(HookCommand, ACodexRequestWaitsOnACardAndAllowAnswersIt) {
  auto handle = start_bridge();
  auto& bridge = *handle.bridge;
  run(set_page_alive(bridge, true));
  // The subscription has to exist before the hook is posted, or its card list could be missed.
  auto cards = bridge.card_channel.subscribe();
  auto answer = post_later(bridge.port, command_body("codex", codex_bash));
  const auto shown = run(next_value(cards, 5s));
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->size(), 1u);
  const Card& card = shown->front();
  // That is the four characters of "req_" followed by 32 more.
  EXPECT_EQ(card.id.size(), 36u);
  EXPECT_TRUE(card.id.starts_with("req_"));
  EXPECT_EQ(card.kind, "permission");
  EXPECT_EQ(card.agent_label, "Codex");
  EXPECT_FALSE(card.title.empty());
  // The row turns waiting right after the card list goes out.
  EXPECT_TRUE(runtime_test::eventually([&] { return row(bridge, "s1").value_or(live::LiveSession{}).state == "waiting"; }));

  EXPECT_EQ(run(resolve_request(bridge, card.id, reply::Allow{})), std::nullopt);
  const Answer got = answer.get();
  EXPECT_EQ(got.status, 200u);
  // The result word "card" says how the reply came about, not what was decided: a denied request
  // gets the same word. The decision itself is the last arrival word, "allow".
  EXPECT_EQ(got.body, reply_body({codex_allow, "", 0}, "card"));
  EXPECT_EQ(arrival_words(bridge), (std::vector<std::string>{"called", "card", "allow"}));
  // An allowed call takes the row from waiting back to running.
  EXPECT_EQ(row(bridge, "s1").value_or(live::LiveSession{}).state, "running");
}

TEST_F(HookCommand, ADenyCarriesItsMessageAndMarksTheRow) {
  auto handle = start_bridge();
  auto& bridge = *handle.bridge;
  run(set_page_alive(bridge, true));
  auto cards = bridge.card_channel.subscribe();
  auto answer = post_later(bridge.port, command_body("codex", codex_bash));
  const auto shown = run(next_value(cards, 5s));
  ASSERT_TRUE(shown && shown->size() == 1);
  EXPECT_EQ(run(resolve_request(bridge, shown->front().id, reply::Deny{"not on main"})), std::nullopt);
  // The expected reply is built from the same message and payload, so losing the typed text on the
  // way would make the two differ.
  const auto want = command::permission_reply(CommandAgent::codex, Decision::deny, "not on main", payload(codex_bash));
  EXPECT_EQ(answer.get().body, reply_body(want, "card"));
  // A denied call leaves the row in the error state, where an allowed one returns it to running.
  EXPECT_EQ(row(bridge, "s1").value_or(live::LiveSession{}).state, "error");
}

TEST_F(HookCommand, AHookThatGoesAwayMidWaitTakesItsCardAlong) {
  auto handle = start_bridge();
  auto& bridge = *handle.bridge;
  run(set_page_alive(bridge, true));
  auto cards = bridge.card_channel.subscribe();
  asio::io_context io;
  // The connection has to be dropped during the wait, which needs a socket the test can close
  // itself.
  tcp::socket hook(io);
  hook.connect({asio::ip::address_v4::loopback(), bridge.port});
  http::write(hook, post_request("/hook/command", command_body("codex", codex_bash), command_token));
  const auto shown = run(next_value(cards, 5s));
  ASSERT_TRUE(shown && shown->size() == 1);
  const std::string id = shown->front().id;

  hook.close();
  // The empty list is the sign that the bridge has noticed the hang-up. Resolving before it
  // arrives could still find the card waiting.
  const auto emptied = run(next_value(cards, 5s));
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(emptied->empty());
  // The user's late answer finds nothing waiting.
  EXPECT_EQ(run(resolve_request(bridge, id, reply::Allow{})), DecideError::no_longer_waiting);
  // No third word follows "card", as the request ended without any decision or timeout to note.
  EXPECT_EQ(arrival_words(bridge), (std::vector<std::string>{"called", "card"}));
}

TEST_F(HookCommand, TheAnswerAfterTheWaitReadsThePayloadWhole) {
  // Values that a lossy copy of the payload across the wait would change.
  const std::string odd =
      R"({"hook_event_name":"PermissionRequest","session_id":"s9","tool_name":"Bash",)"
      R"("tool_input":{"command":"printf 'caf\u00e9 \u20ac' \u0000 done","timeout":-1.5e300,)"
      R"("retries":18446744073709551615,"args":[-3,0.1,null,true,{"k":[]}]},"cwd":"/home/me/app","tool_use_id":"t9"})";
  auto handle = start_bridge();
  auto& bridge = *handle.bridge;
  run(set_page_alive(bridge, true));
  auto cards = bridge.card_channel.subscribe();
  auto answer = post_later(bridge.port, command_body("codex", odd));
  const auto shown = run(next_value(cards, 5s));
  ASSERT_TRUE(shown && shown->size() == 1);
  EXPECT_EQ(run(resolve_request(bridge, shown->front().id, reply::Allow{})), std::nullopt);
  // Built from the original text, which never went through the wait, so any change to the stored
  // payload shows as a difference.
  const auto want = command::permission_reply(CommandAgent::codex, Decision::allow_once, std::nullopt, payload(odd));
  EXPECT_EQ(answer.get().body, reply_body(want, "card"));
  const auto shows = row(bridge, "s9");
  ASSERT_TRUE(shows);
  // The row's detail comes from the payload as well and has to match the one made from the
  // original text.
  EXPECT_EQ(shows->detail, live::tool_activity_event("codex", payload(odd), true).detail);
  EXPECT_FALSE(shows->detail.empty());
}

TEST_F(HookCommand, AShortWaitAgentTimesOutWithItsFailClosedReply) {
  // Only these two limits are set and the other settings keep their defaults. The wait is short
  // enough to run out for real while the test blocks on the reply.
  auto handle = start_bridge({.short_wait = 150ms, .reply_margin = 50ms});
  auto& bridge = *handle.bridge;
  run(set_page_alive(bridge, true));
  auto cards = bridge.card_channel.subscribe();
  auto answer = post_later(bridge.port, command_body("copilot", copilot_shell));
  const auto shown = run(next_value(cards, 5s));
  ASSERT_TRUE(shown && shown->size() == 1);
  // Nobody resolves the card, so this returns once the wait has run out.
  const Answer got = answer.get();
  // The agent gets the same reply as when the desktop cannot be reached; the result word "timeout"
  // is what tells the two cases apart.
  EXPECT_EQ(got.body,
            reply_body(command::desktop_unreachable_reply(CommandAgent::copilot, payload(copilot_shell)), "timeout"));
  const auto emptied = run(next_value(cards, 5s));
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(emptied->empty());
  EXPECT_EQ(arrival_words(bridge), (std::vector<std::string>{"called", "card", "timeout"}));
  const auto shows = row(bridge, "c1");
  ASSERT_TRUE(shows);
  // The handback flag and the cue tell the user that the question has moved to the agent's own
  // window.
  EXPECT_TRUE(shows->handback);
  ASSERT_TRUE(shows->cue);
  EXPECT_EQ(shows->cue->text, "Reply did not reach copilot, it is asking in its own window");

  // A Gemini tool call never waits: it gets its pass-through reply at once.
  const std::string gemini = R"({"hook_event_name":"BeforeTool","session_id":"g1","tool_name":"run_shell_command"})";
  // The page is still alive, so the pass-through reply comes from the kind of event and not from a
  // missing page.
  EXPECT_EQ(post_command(bridge.port, "/hook/command", command_body("gemini", gemini)).body,
            reply_body(command::pass_through_reply(CommandAgent::gemini, payload(gemini)), "lifecycle"));
}

TEST_F(HookCommand, WithoutALivePageTheAgentGetsItsUnreachableReply) {
  auto handle = start_bridge();
  auto& bridge = *handle.bridge;
  // The page was never marked alive, so the route replies at once and the blocking post does not
  // hang.
  const Answer got = post_command(bridge.port, "/hook/command", command_body("codex", codex_bash));
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.body, reply_body(command::desktop_unreachable_reply(CommandAgent::codex, payload(codex_bash)),
                                 "app-closed"));
  EXPECT_EQ(arrival_words(bridge), (std::vector<std::string>{"called", "app-closed"}));
  const auto shows = row(bridge, "s1");
  ASSERT_TRUE(shows);
  EXPECT_TRUE(shows->handback);

  // A page that fell silent hands back what waits and answers the same way.
  run(set_page_alive(bridge, true));
  // Moves the fixture's clock past the time a page may stay silent, without any real waiting.
  clock.advance(15500ms);
  EXPECT_EQ(post_command(bridge.port, "/hook/command", command_body("codex", codex_bash)).body,
            reply_body(command::desktop_unreachable_reply(CommandAgent::codex, payload(codex_bash)), "app-closed"));
  // The flag set to true above has been cleared by now, so the silent page no longer counts as
  // alive.
  EXPECT_FALSE(bridge.page_alive);
}

TEST_F(HookCommand, GrokRepeatsWithinHalfASecondAreDropped) {
  auto handle = start_bridge();
  auto& bridge = *handle.bridge;
  const std::string used =
      R"({"hook_event_name":"PostToolUse","session_id":"k1","tool_name":"read_file","tool_use_id":"u1","cwd":"/w"})";
  const std::string body = command_body("grok", used);
  // One expected reply serves all three posts: a dropped repeat is answered exactly like the first
  // hook, and only the arrivals show the difference.
  const auto lifecycle = reply_body(command::pass_through_reply(CommandAgent::grok, payload(used)), "lifecycle");
  EXPECT_EQ(post_command(bridge.port, "/hook/command", body).body, lifecycle);
  EXPECT_EQ(arrival_words(bridge).size(), 1u);
  clock.advance(200ms);
  EXPECT_EQ(post_command(bridge.port, "/hook/command", body).body, lifecycle);
  EXPECT_EQ(arrival_words(bridge).size(), 1u) << "the repeat is not looked at further";
  // The repeat was just 400 ms ago, still inside the half second. That this hook counts shows the
  // time runs from the first hook and is not restarted by a dropped one.
  clock.advance(400ms);  // 600 ms after the first
  EXPECT_EQ(post_command(bridge.port, "/hook/command", body).body, lifecycle);
  EXPECT_EQ(arrival_words(bridge).size(), 2u);
  {
    // Three hooks leave a single record, because they belong to the same session. The record keeps
    // the folder of the hook, which is needed to find the session's event log.
    std::lock_guard held(bridge.grok_sessions_mutex);
    ASSERT_EQ(bridge.grok_sessions.size(), 1u);
    EXPECT_EQ(bridge.grok_sessions[0].session_id, "k1");
    EXPECT_EQ(bridge.grok_sessions[0].cwd, "/w");
  }
  // Without a tool use id nothing is a repeat.
  const std::string plain = command_body("grok", R"({"hook_event_name":"PostToolUse","session_id":"k1"})");
  // Sent twice without moving the clock; both are noted, which takes the arrivals from two to
  // four.
  post_command(bridge.port, "/hook/command", plain);
  post_command(bridge.port, "/hook/command", plain);
  EXPECT_EQ(arrival_words(bridge).size(), 4u);
}

TEST_F(HookCommand, ATurnEndReleasesTheSessionsCardsWithoutAWaitingCue) {
  auto handle = start_bridge();
  auto& bridge = *handle.bridge;
  run(set_page_alive(bridge, true));
  auto cards = bridge.card_channel.subscribe();
  auto first = post_later(bridge.port, command_body("codex", codex_bash));
  // The first list has to be taken before the second hook is posted, so that the next list read is
  // the one with both cards.
  ASSERT_TRUE(run(next_value(cards, 5s)));
  auto second = post_later(bridge.port, command_body("codex", codex_edit));
  const auto both = run(next_value(cards, 5s));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->size(), 2u);

  const std::string stop = R"({"hook_event_name":"Stop","session_id":"s1"})";
  EXPECT_EQ(post_command(bridge.port, "/hook/command", command_body("codex", stop)).body,
            reply_body(command::pass_through_reply(CommandAgent::codex, payload(stop)), "lifecycle"));
  // Both waiting hooks are let go by the Stop, with the same result word as a wait that ran out.
  for (auto* hook : {&first, &second}) {
    const Answer got = hook->get();
    EXPECT_NE(got.body.find(R"("result":"timeout")"), std::string::npos) << got.body;
  }
  // The very next list is already empty, so the two cards leave together and not one after the
  // other.
  const auto emptied = run(next_value(cards, 5s));
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(emptied->empty());
  const auto finished = row(bridge, "s1");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->state, "done");
  // A wait that really runs out sets the handback flag and a cue. Here the turn is over and
  // nothing is being asked elsewhere, so the row just becomes done.
  EXPECT_FALSE(finished->handback);
  EXPECT_FALSE(finished->cue);
  const auto words = arrival_words(bridge);
  // Counted instead of compared as a list, because the two released hooks and the Stop finish
  // separately.
  EXPECT_EQ(std::count(words.begin(), words.end(), "timeout"), 2);
  EXPECT_EQ(std::count(words.begin(), words.end(), "passed"), 1) << "the Stop itself";
}

TEST_F(HookCommand, ArrivalWordsFollowWhatTheRouteDid) {
  auto handle = start_bridge();
  auto& bridge = *handle.bridge;
  // The SessionStart carries cli_version, which must turn up as the client version of its arrival.
  const std::string start = R"({"hook_event_name":"SessionStart","session_id":"s9","cli_version":"1.2.3"})";
  const std::string odd = R"({"hook_event_name":"Whatever","session_id":"s9"})";
  EXPECT_NE(post_command(bridge.port, "/hook/command", command_body("codex", start)).body.find(R"("result":"lifecycle")"),
            std::string::npos);
  // An unknown event has its own result word in the reply, yet its arrival word is "passed", the
  // same as for a known one.
  EXPECT_NE(post_command(bridge.port, "/hook/command", command_body("codex", odd)).body.find(R"("result":"ignored-unknown")"),
            std::string::npos);
  const auto hooks = run(recent_hooks(bridge));
  ASSERT_EQ(hooks.size(), 2u);
  EXPECT_EQ(hooks[0].arrival.word, "passed");
  EXPECT_EQ(hooks[0].arrival.agent, "codex");
  EXPECT_EQ(hooks[0].arrival.client_version, "1.2.3");
  EXPECT_EQ(hooks[1].arrival.word, "passed");

  // Look-alikes are answered without an arrival.
  const std::string from_cursor = R"({"hook_event_name":"Stop","cursor_version":"1.0"})";
  // A cursor_version in a body sent for claude, and below it a camel-case hookEventName sent for
  // cursor, mark the hook as coming from another program. The two earlier arrivals must remain the
  // only ones.
  EXPECT_NE(post_command(bridge.port, "/hook/command", command_body("claude", from_cursor)).body.find("ignored-cursor-compat"),
            std::string::npos);
  const std::string camel = R"({"hookEventName":"PreToolUse"})";
  EXPECT_NE(post_command(bridge.port, "/hook/command", command_body("cursor", camel)).body.find("ignored-grok-compat"),
            std::string::npos);
  EXPECT_EQ(run(recent_hooks(bridge)).size(), 2u);
}

TEST_F(HookCommand, AnUnreadableBodyGets400AndNothingElse) {
  const auto logs = tamboa::testing::make_temp_folder("logs");
  ASSERT_FALSE(logs.empty());
  ::setenv("TAM_BOA_LOG_DIR", logs.c_str(), 1);
  auto handle = start_bridge();
  auto& bridge = *handle.bridge;
  // In order: not JSON, no agent, agent given twice, a number where the flag must be true or
  // false, text after the object, a bare string, and an agent that is not text.
  for (const std::string body : {"not json", R"({"payload":{}})", R"({"agent":"codex","agent":"gemini"})",
                                 R"({"agent":"codex","caller_env":{"vscode_pid":1}})", R"({"agent":"codex"} x)",
                                 R"("codex")", R"({"agent":7})"}) {
    const Answer got = post_command(bridge.port, "/hook/command", body);
    EXPECT_EQ(got.status, 400u) << body;
    EXPECT_EQ(got.body, "") << body;
  }
  EXPECT_TRUE(run(recent_hooks(bridge)).empty());
  diag::flush_logs();
  ::unsetenv("TAM_BOA_LOG_DIR");
  const std::string logged = tamboa::testing::read_bytes(logs / "bridge.log");
  // The reply says nothing about the reason, so the log is where the refused field can be found.
  EXPECT_NE(logged.find("hook/command body refused: duplicate field `agent`"), std::string::npos) << logged;
  std::filesystem::remove_all(logs);
  // The body is readable here, so the 401 comes from the token alone.
  EXPECT_EQ(post_command(bridge.port, "/hook/command", command_body("codex", "{}"), std::string(64, 'd')).status, 401u);
  // Passed directly to the handler because the remote address is part of this request. It is
  // refused although its token is right.
  HttpRequest lan{"POST", "/hook/command", "192.168.1.20", {"Bearer " + command_token}, command_body("codex", "{}")};
  EXPECT_EQ(run(hook_command(handle.bridge, lan)).status, 403u);
  EXPECT_TRUE(run(recent_hooks(bridge)).empty());
}

TEST(CommandBody, ObjectAndArrayForms) {
  struct Row {
    const char* body;
    std::string agent;
    const char* payload;
    bool claude_project_dir, vscode_pid;
  };
  // The agent's spelling is kept and unknown keys are ignored. In the array form the flags go by
  // position, project folder first, and one left out is false. A repeated key inside the payload
  // is allowed and the last value wins. A byte that is not UTF-8 and half of a surrogate pair each
  // become the replacement character U+FFFD.
  const Row rows[] = {
      {R"({"agent":"Codex"})", "Codex", "null", false, false},
      {R"({"agent":"codex","payload":{"a":1},"extra":[1],"caller_env":{"vscode_pid":true}})", "codex", R"({"a":1})",
       false, true},
      {R"(["grok",[1,2],[true]])", "grok", "[1,2]", true, false},
      {R"(["grok",null,[false,true]])", "grok", "null", false, true},
      {R"({"agent":"codex","payload":{"agent":1,"agent":2}} )", "codex", R"({"agent":2})", false, false},
      {"{\"agent\":\"co\xffx\"}", "co\xEF\xBF\xBDx", "null", false, false},
      // A string cut mid-emoji keeps half a pair.
      {R"({"agent":"codex","payload":{"command":"echo \ud83d"}})", "codex", "{\"command\":\"echo \xEF\xBF\xBD\"}",
       false, false},
  };
  for (const auto& row : rows) {
    const auto parsed = parse_command_body(row.body);
    const auto* body = std::get_if<CommandBody>(&parsed);
    // The message after the check is evaluated only when it fails, which is when the variant holds
    // a BodyError; otherwise std::get would throw.
    ASSERT_NE(body, nullptr) << row.body << ": " << std::get<BodyError>(parsed).message;
    EXPECT_EQ(body->agent, row.agent) << row.body;
    EXPECT_EQ(body->payload, payload(row.payload)) << row.body;
    EXPECT_EQ(body->caller_env.claude_project_dir, row.claude_project_dir) << row.body;
    EXPECT_EQ(body->caller_env.vscode_pid, row.vscode_pid) << row.body;
  }
  // Keys repeated in the outer object or in caller_env are refused, even when both values are
  // equal. A null message means that only the refusal is checked, not its wording.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"agent":"a","agent":"b"})", "duplicate field `agent`"},
      {R"({"agent":"a","caller_env":{"vscode_pid":true,"vscode_pid":false}})", "duplicate field `vscode_pid`"},
      {R"(["a",null,{"vscode_pid":true,"vscode_pid":true}])", "duplicate field `vscode_pid`"},
      {R"(["a",null,[true],4])", nullptr},
      {R"([])", nullptr},
      {R"({"agent":"a","caller_env":"yes"})", nullptr},
  };
  for (const auto& [body, message] : refused) {
    const auto parsed = parse_command_body(body);
    ASSERT_TRUE(std::holds_alternative<BodyError>(parsed)) << body;
    if (message) {
      EXPECT_EQ(std::get<BodyError>(parsed).message, message);
    }
  }
}

// Any hook of an agent takes that agent's restart rows away, whether the
// route merges an event of its own, passes the hook through, has no event
// for it or drops its event because a card already asks; other agents'
// rows stay.
TEST_F(HookCommand, EveryHookOfAnAgentDropsItsRestartRows) {
  struct Case {
    const char* name;
    const char* agent;
    const char* payload;
    bool card_waits;  // a card of session "n1" already waits
    std::vector<std::string> kept;  // the agents of the restart rows left
  };
  const Case cases[] = {
      {"an event merged", "codex",
       R"({"hook_event_name":"PostToolUse","session_id":"n1","tool_name":"Bash","tool_input":{"command":"ls"},"cwd":"/w"})",
       false, {"claude"}},
      {"no event for the hook", "codex", R"({"hook_event_name":"NoSuchEvent","session_id":"n1","cwd":"/w"})", false,
       {"claude"}},
      {"passed through", "claude",
       R"({"hook_event_name":"PostToolUse","session_id":"n1","cursor_version":"1.0","cwd":"/w"})", false,
       {"codex", "codex"}},
      {"a prompt a card already shows", "claude",
       R"({"hook_event_name":"Notification","notification_type":"permission_prompt","session_id":"n1","cwd":"/w"})",
       true, {"codex", "codex"}},
  };
  for (const auto& c : cases) {
    // Every case starts its own bridge, so rows and cards left by one case cannot affect the next.
    auto handle = start_bridge();
    auto& bridge = *handle.bridge;
    // Builds a row that asks for a restart of one agent. The number only keeps the ids apart, as
    // codex has two such rows.
    const auto restart = [](std::string agent, int n) {
      live::LiveSession row;
      row.id = "restart:" + agent + ":" + std::to_string(n);
      row.agent = agent;
      row.state = "restartToLink";
      return row;
    };
    // Replaces the whole session list under its lock. Bridge and rows are passed as arguments, so
    // the coroutine does not depend on captures of the lambda.
    run([](BridgeState& b, std::vector<live::LiveSession> rows) -> runtime::Task<void> {
      auto held = co_await b.sessions_lock.lock();
      b.sessions = std::move(rows);
    }(bridge, {restart("codex", 1), restart("claude", 2), restart("codex", 3)}));
    // Declared outside the block so that the receiving end of the card's reply slot stays alive
    // while the hook is posted.
    std::optional<ResolutionReceiver> waiting;
    if (c.card_waits) {
      auto [sender, receiver] = reply_slot(rt.executor());
      // The card is put in place directly, without a hook of its own, as such a hook would already
      // have removed the restart rows.
      auto entry = waiting_entry("req_n1", std::move(sender));
      entry.session_id = "n1";
      run(add_entry(bridge, std::move(entry)));
      waiting.emplace(std::move(receiver));
    }
    EXPECT_EQ(post_command(bridge.port, "/hook/command", command_body(c.agent, c.payload)).status, 200u) << c.name;
    std::vector<std::string> left;
    for (const auto& session : run(sessions_snapshot(bridge))) {
      // The posted hook may add a row for n1, so only the restart rows are collected. Their order
      // is compared too.
      if (session.state == "restartToLink") left.push_back(session.agent);
    }
    EXPECT_EQ(left, c.kept) << c.name;
    if (c.card_waits) {
      // The event was dropped in favour of the waiting card, yet the claude restart row had to go
      // all the same.
      EXPECT_FALSE(row(bridge, "n1")) << c.name << ": the prompt was not shown as a row";
    }
  }
}

}  // namespace
}  // namespace tamboa::server::server_test
