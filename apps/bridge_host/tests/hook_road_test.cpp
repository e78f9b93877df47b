// The whole road of a request: the real hook program, run the way an agent
// runs it, reaches the bridge, waits as a card, and prints the user's answer
// in its agent's own reply format.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

#include "adapters/command/decision_reply.hpp"
#include "adapters/command/fallback_reply.hpp"
#include "platform/json_text.hpp"
#include "bridge/config/stored_bridge.hpp"
#include "bridge/server/bridge_start.hpp"
#include "bridge/server/hook_arrivals.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/resolve_request.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "running_bridge.hpp"
#include "tests/support/temp_home.hpp"

#include <nlohmann/json.hpp>

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::ChildResult;
using testing::ChildSpec;
using testing::run;

const std::string bridge_token = std::string(32, 'a') + std::string(32, '7');

// The three payloads serve twice: as the hook's standard input, and through json() as the input
// for building the expected reply.
constexpr const char* codex_bash =
    R"({"hook_event_name":"PermissionRequest","session_id":"e1","tool_name":"Bash","tool_input":{"command":"npm test"},"cwd":"/home/me/app"})";
// This payload spells its keys sessionId, toolName and toolArgs, where the other two use
// session_id and tool_name.
constexpr const char* copilot_shell =
    R"({"hook_event_name":"permissionRequest","sessionId":"e2","toolName":"shell","toolArgs":{"command":"ls -la"},"cwd":"/home/me/app"})";
constexpr const char* gemini_tool =
    R"({"hook_event_name":"BeforeTool","session_id":"e3","tool_name":"run_shell_command","cwd":"/home/me/app"})";

// The parse result is dereferenced unchecked, so pass only text known to be valid JSON, such as
// the constants above.
json_text::Json json(const char* text) { return *json_text::parse(text); }

// Expected output is mostly built by the command adapter from the same payload. The tests
// therefore check that an answer gets from the card to the hook's output and exit code unchanged,
// and leave the exact wording of each format to the adapter.
class HookRoad : public testing::RunningBridge {
 protected:
  HookRoad() : RunningBridge(bridge_token) {}
  void SetUp() override {
    RunningBridge::SetUp();
    // A request is held as a card while the page is alive; with the page away it would be handed
    // back to the agent. No test here marks it away, so once per test is enough.
    run(rt, server::set_page_alive(bridge(), true));
  }

  std::map<std::string, std::string> environment(bool with_credentials) {
    std::map<std::string, std::string> env = {{"HOME", home.string()},
                                              {"TAM_BOA_CONFIG_DIR", config.string()},
                                              {"TAM_BOA_LOG_DIR", (home / "logs").string()},
                                              {"TMPDIR", home.string()}};
    // Without these two variables the hook has to find the port and token through
    // TAM_BOA_CONFIG_DIR.
    if (with_credentials) {
      env["TAM_BOA_BRIDGE_PORT"] = std::to_string(bridge().port);
      env["TAM_BOA_BRIDGE_TOKEN"] = token;
    }
    return env;
  }

  std::future<ChildResult> hook(const std::string& agent, std::string payload, bool with_credentials = true) {
    ChildSpec spec;
    spec.argv = {TAMBOA_HOOK_BIN, "-e", agent};
    spec.env = environment(with_credentials);
    spec.stdin_bytes = std::move(payload);
    // A hook that waits for its card ends only after the answer, so it runs on another thread and
    // leaves the test thread free to give that answer. The spec is copied because it must outlive
    // this call.
    return std::async(std::launch::async, [spec] { return testing::run_child(spec); });
  }

  // Runs the hook, answers its card with `reply` and returns what it did.
  ChildResult answered(const std::string& agent, const char* payload, server::Reply reply,
                       bool with_credentials = true) {
    // The subscription must exist before the hook starts, or the list that shows the card could be
    // missed.
    auto cards = bridge().card_channel.subscribe();
    auto running = hook(agent, payload, with_credentials);
    const std::string id = next_card_id(cards);
    EXPECT_FALSE(id.empty()) << agent << ": no card";
    if (!id.empty()) {
      EXPECT_EQ(run(rt, server::resolve_request(bridge(), id, std::move(reply))), std::nullopt);
    }
    // This blocks until the hook has exited, so it has to come after the card is settled.
    return running.get();
  }
};

TEST_F(HookRoad, ACodexHookPrintsTheAllowTheUserGave) {
  const auto got = answered("codex", codex_bash, server::reply::Allow{});
  // The user's Allow must come out as allow_once, with no message.
  EXPECT_EQ(got.out, command::permission_reply(CommandAgent::codex, Decision::allow_once, std::nullopt,
                                               json(codex_bash)).stdout_text);
  EXPECT_EQ(got.exit_code, 0);
}

TEST_F(HookRoad, ADenyWithAMessageReachesTheAgent) {
  const auto got = answered("codex", codex_bash, server::reply::Deny{"use the staging database"});
  const auto want =
      command::permission_reply(CommandAgent::codex, Decision::deny, "use the staging database", json(codex_bash));
  EXPECT_EQ(got.out, want.stdout_text);
  // Looks for the message itself, because the comparison above would also pass if both sides had
  // lost it.
  EXPECT_NE(got.out.find("use the staging database"), std::string::npos);
  EXPECT_EQ(got.err, want.stderr_text);
  EXPECT_EQ(got.exit_code, want.exit_code);
}

TEST_F(HookRoad, CopilotAndGeminiGetTheirOwnReplies) {
  const auto copilot = answered("copilot", copilot_shell, server::reply::Deny{"no"});
  const auto want = command::permission_reply(CommandAgent::copilot, Decision::deny, "no", json(copilot_shell));
  EXPECT_EQ(copilot.out, want.stdout_text);
  EXPECT_EQ(copilot.exit_code, want.exit_code);

  // A Gemini tool call does not wait: the hook delivers it and lets Gemini go on.
  const auto gemini = hook("gemini", gemini_tool).get();
  // hook is called directly here, since answered would wait for a card that this event doesn't
  // make.
  EXPECT_EQ(gemini.out, command::pass_through_reply(CommandAgent::gemini, json(gemini_tool)).stdout_text);
  EXPECT_EQ(gemini.exit_code, 0);
  // Polls, so the test doesn't depend on the arrival being listed by the moment the hook exits.
  EXPECT_TRUE(testing::eventually([&] {
    for (const auto& seen : run(rt, server::recent_hooks(bridge()))) {
      if (seen.arrival.agent == "gemini" && seen.arrival.word == "passed") return true;
    }
    return false;
  }));
}

TEST_F(HookRoad, TheCredentialsCanComeFromBridgeJson) {
  // The file goes into the folder that TAM_BOA_CONFIG_DIR names, and must be there before the hook
  // starts.
  testing::write_bytes(config / "bridge.json", config::stored_bridge_json({bridge().port, token}));
  // The last argument keeps the port and token out of the environment, so the allow can't have
  // come by way of those variables.
  const auto got = answered("codex", codex_bash, server::reply::Allow{}, false);
  EXPECT_EQ(got.out, command::permission_reply(CommandAgent::codex, Decision::allow_once, std::nullopt,
                                               json(codex_bash)).stdout_text);
  EXPECT_EQ(got.exit_code, 0);
}

}  // namespace
}  // namespace tamboa
