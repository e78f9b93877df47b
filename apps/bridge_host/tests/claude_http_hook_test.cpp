// Claude Code's HTTP hooks, posted the way curl posts them: its documented
// hook input to /hook/claude with the bridge token, answered on the card,
// and the exact hook output Claude Code reads back.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <functional>
#include <future>

#include "bridge/server/bridge_start.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/resolve_request.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/child_process.hpp"
#include "running_bridge.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::ChildResult;
using testing::ChildSpec;
using testing::run;

// Sixty-four hex digits, the same length as a token the host makes for itself.
const std::string bridge_token = std::string(32, 'b') + std::string(32, '5');

// In a raw string the \n inside the plan stays two characters, so the JSON parser, not the C++
// compiler, turns it into a line break.
constexpr const char* pre_tool_use_plan = R"({
  "session_id": "abc123",
  "transcript_path": "/home/me/.claude/projects/app/abc123.jsonl",
  "cwd": "/home/me/app",
  "permission_mode": "plan",
  "hook_event_name": "PreToolUse",
  "tool_name": "ExitPlanMode",
  "tool_input": {"plan": "# Add the cache\n1. Write it"},
  "tool_use_id": "toolu_01PLAN"
})";

// The suggested rule matters only to the AllowSession case, which sends it back with another
// destination.
constexpr const char* permission_request_bash = R"({
  "session_id": "abc124",
  "transcript_path": "/home/me/.claude/projects/app/abc124.jsonl",
  "cwd": "/home/me/app",
  "permission_mode": "default",
  "hook_event_name": "PermissionRequest",
  "tool_name": "Bash",
  "tool_input": {"command": "npm run build", "description": "Build the app"},
  "permission_suggestions": [
    {"type": "addRules", "rules": [{"toolName": "Bash", "ruleContent": "npm run build"}], "behavior": "allow", "destination": "localSettings"}
  ]
})";

// Each call of answered is one full round trip: curl posts on a second thread while the test
// thread waits for the card and settles it. One fixture can make several trips in a row, because
// answered sets up the page state anew each time.
class ClaudeHttpHook : public testing::RunningBridge {
 protected:
  ClaudeHttpHook() : RunningBridge(bridge_token) {}

  // curl's output: the body, then a line with the status code.
  std::future<ChildResult> curl(std::string body) {
    ChildSpec spec;
    // `@-` makes curl read the body from standard input. The 15 second limit ends a request whose
    // card is never settled, so a failing test still finishes.
    spec.argv = {"/usr/bin/curl", "-sS", "--max-time", "15", "-X", "POST",
                 "-H", "Content-Type: application/json",
                 "-H", "Authorization: Bearer " + token,
                 "--data-binary", "@-",
                 "-w", "\n%{http_code}",
                 "http://127.0.0.1:" + std::to_string(bridge().port) + "/hook/claude"};
    spec.env = {{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}};
    spec.stdin_bytes = std::move(body);
    // The request ends only after its card is settled, so it needs a thread of its own; run lazily
    // at get(), it would never produce the card the test waits for. The lambda copies spec because
    // the local one is gone by then.
    return std::async(std::launch::async, [spec] { return testing::run_child(spec); });
  }

  // Posts the hook input, lets `answer` settle its card, and returns what
  // curl printed.
  std::string answered(const char* input, const std::function<void(const std::string&)>& answer) {
    // An earlier hand_back may have left the page marked away, so every trip starts by marking it
    // alive.
    run(rt, server::set_page_alive(bridge(), true));
    // Subscribing comes before posting, so that the list announcing the card can't be sent before
    // anyone listens.
    auto cards = bridge().card_channel.subscribe();
    auto posted = curl(input);
    const std::string id = next_card_id(cards);
    EXPECT_FALSE(id.empty()) << "no card";
    if (!id.empty()) answer(id);
    // The child is collected even when no card came, so curl's own error text gets into the
    // failure.
    const ChildResult result = posted.get();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }

  std::function<void(const std::string&)> reply_with(server::Reply reply) {
    // The reply is captured by value, since the returned function runs after reply_with has ended.
    // An empty optional from resolve_request is the success case.
    return [this, reply](const std::string& id) {
      EXPECT_EQ(run(rt, server::resolve_request(bridge(), id, reply)), std::nullopt);
    };
  }

  // Ask: the page goes away, so Claude Code asks in its own terminal.
  std::function<void(const std::string&)> hand_back() {
    // The card id is not needed: the page state belongs to the whole bridge, not to one card.
    return [this](const std::string&) { run(rt, server::set_page_alive(bridge(), false)); };
  }

};

TEST_F(ClaudeHttpHook, PreToolUseGetsItsOwnFormForAllowDenyAndAsk) {
  // An allow sends the tool input back as updatedInput, with the plan's line break escaped again.
  // These are exact string comparisons, so the order of the keys counts too; it is alphabetical.
  EXPECT_EQ(
      answered(pre_tool_use_plan, reply_with(server::reply::Allow{})),
      "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"permissionDecision\":\"allow\",\"updatedInput\":"
      "{\"plan\":\"# Add the cache\\n1. Write it\"}}}\n200");
  EXPECT_EQ(answered(pre_tool_use_plan, reply_with(server::reply::Deny{"Split it in two"})),
            R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"Split it in two"}})"
            "\n200");
  // No decision is sent: the body is empty, and the output is just the line break and status that
  // curl adds.
  EXPECT_EQ(answered(pre_tool_use_plan, hand_back()), "\n200");
}

TEST_F(ClaudeHttpHook, PermissionRequestGetsItsOwnFormForAllowDenyAndAsk) {
  EXPECT_EQ(answered(permission_request_bash, reply_with(server::reply::Allow{})),
            R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})"
            "\n200");
  // The expected message is a fixed text and not the "no" of the reply, unlike the PreToolUse
  // denial above, which carries the user's words.
  EXPECT_EQ(answered(permission_request_bash, reply_with(server::reply::Deny{"no"})),
            R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Denied in Tam Boa."},"hookEventName":"PermissionRequest"}})"
            "\n200");
  EXPECT_EQ(answered(permission_request_bash, hand_back()), "\n200");
  // The suggested rule comes back under updatedPermissions, but with the destination "session" in
  // place of the "localSettings" it arrived with.
  EXPECT_EQ(
      answered(permission_request_bash, reply_with(server::reply::AllowSession{})),
      R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedPermissions":[{"behavior":"allow","destination":"session","rules":[{"ruleContent":"npm run build","toolName":"Bash"}],"type":"addRules"}]},"hookEventName":"PermissionRequest"}})"
      "\n200");
}

}  // namespace
}  // namespace tamboa
