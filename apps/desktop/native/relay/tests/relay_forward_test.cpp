// Relayed facts into a running bridge of the test's own.
#include "desktop/native/relay/relay_forward.hpp"

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/live_publishing.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

namespace tamboa::relay {
namespace {

using runtime_test::run_task;

// A fact's sid becomes the session id with a "cloud-" prefix, so "abc" gives "cloud-abc". An empty
// sid and the exact word "session" both give "cloud-relay", while "Session" passes through as
// "cloud-Session", so the match respects case. An empty project leaves "cwd" out, but an empty
// tool still appears as "tool_name".
TEST(RelayForward, TheHookShapedPayload) {
  struct Case {
    RelayFact fact;
    const char* payload;
  };
  const Case cases[] = {
      {{"claude", "PreToolUse", "Bash", "abc", "shop", 1700000000123},
       R"({"cwd":"shop","hookEventName":"PreToolUse","hook_event_name":"PreToolUse","session_id":"cloud-abc",)"
       R"("timestamp":1700000000123,"tool_name":"Bash"})"},
      {{"claude", "Stop", "", "", "", 0},
       R"({"hookEventName":"Stop","hook_event_name":"Stop","session_id":"cloud-relay","timestamp":0,"tool_name":""})"},
      {{"claude", "Stop", "", "session", "", 0},
       R"({"hookEventName":"Stop","hook_event_name":"Stop","session_id":"cloud-relay","timestamp":0,"tool_name":""})"},
      {{"claude", "Stop", "", "Session", "", 0},
       R"({"hookEventName":"Stop","hook_event_name":"Stop","session_id":"cloud-Session","timestamp":0,"tool_name":""})"},
  };
  for (const auto& c : cases) {
    // The comparison is on text: nlohmann's default object keeps its keys sorted and dump() adds
    // no spaces, so the expected strings must list their keys in alphabetical order.
    EXPECT_EQ(hook_payload(c.fact).dump(), c.payload);
  }
}

// Runs a real bridge on the test's own runtime. The record points at the slot that holds the
// bridge handle, so a test decides whether forward finds a bridge by filling the slot or leaving
// it empty.
class RelayForwardBridge : public testing::TempHome {
 protected:
  void SetUp() override {
    testing::TempHome::SetUp();
    rt.start();
    record.executor = rt.executor();
    // The record borrows this address. The slot is declared before the record and so is destroyed
    // after it.
    record.running_bridge = &running;
  }
  void TearDown() override {
    // Dropping the handle stops the bridge.
    run_task(rt.executor(), put_bridge(std::nullopt));
    // The runtime stops only after the slot is emptied, because put_bridge is itself a task that
    // needs a working executor to finish.
    rt.stop();
    rt.join();
    testing::TempHome::TearDown();
  }
  void start_bridge() {
    auto started = server::start(rt, {.token = "relay-forward-test", .config_dir = config, .port = 0});
    ASSERT_TRUE(std::holds_alternative<server::BridgeHandle>(started));
    // The shared state is copied out before the handle is moved into the slot; sessions() reads
    // through this copy.
    bridge = std::get<server::BridgeHandle>(started).bridge;
    run_task(rt.executor(), put_bridge(std::move(std::get<server::BridgeHandle>(started))));
  }
  runtime::Task<void> put_bridge(std::optional<server::BridgeHandle> handle) {
    // The lock is held across the assignment, so a forwarding task that also locks the slot sees
    // either the old handle or the new one. Passing nullopt destroys the old handle.
    auto slot = co_await running.lock();
    *slot = std::move(handle);
  }
  std::vector<live::LiveSession> sessions() {
    return run_task(rt.executor(), server::sessions_snapshot(*bridge));
  }
  // Runs the forwarding task over the channel until it ends.
  void forward_all(std::shared_ptr<FactChannel> facts) {
    std::promise<void> ended;
    auto done = ended.get_future();
    // The lambda captures nothing and takes what it needs as parameters. A coroutine frame keeps
    // its parameters but not the lambda's captures, and this lambda object is gone at the end of
    // the statement while the task may still be running.
    runtime::spawn(rt.executor(), [](RelayRecord& r, std::shared_ptr<FactChannel> f,
                                     std::promise<void> p) -> runtime::Task<void> {
      co_await forward(r, std::move(f));
      p.set_value();
    }(record, std::move(facts), std::move(ended)));
    // The task has to end by itself, so callers close the channel before they come here. The limit
    // turns a task that hangs into a failed test.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }

  runtime::Runtime rt;
  runtime::Slot<std::optional<server::BridgeHandle>> running;
  std::shared_ptr<server::BridgeState> bridge;
  RelayRecord record;
};

TEST_F(RelayForwardBridge, FactsBecomeSessionsAndTheQueueIsDrainedAfterTheChannelCloses) {
  start_bridge();
  auto facts = std::make_shared<FactChannel>();
  ASSERT_TRUE(facts->offer({"claude", "UserPromptSubmit", "", "abc", "shop", 1700000000000}));
  ASSERT_TRUE(facts->offer({"claude", "PreToolUse", "Bash", "", "", 1700000000500}));
  // The channel accepts this fact and the next, yet neither leaves a session: an empty agent and
  // an unknown event name are dropped further on, which is why two ids are expected from four
  // facts.
  ASSERT_TRUE(facts->offer({"", "Stop", "", "empty-agent", "", 0}));
  ASSERT_TRUE(facts->offer({"claude", "NoSuchEvent", "", "unknown", "", 0}));
  // Closed before the task runs: what was queued still goes through.
  facts->close();
  forward_all(facts);
  std::vector<std::string> ids;
  for (const auto& s : sessions()) ids.push_back(s.id);
  // Sorting frees the check from the order in which the bridge lists its sessions.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"cloud-abc", "cloud-relay"}));
  for (const auto& s : sessions()) {
    EXPECT_EQ(s.agent, "claude");
    if (s.id == "cloud-abc") {
      EXPECT_EQ(s.project, "shop");
    }
  }
}

TEST_F(RelayForwardBridge, AFactWithoutARunningBridgeIsDropped) {
  auto facts = std::make_shared<FactChannel>();
  ASSERT_TRUE(facts->offer({"claude", "UserPromptSubmit", "", "early", "", 0}));
  facts->close();
  forward_all(facts);
  // The bridge starts after the first fact was consumed. If that fact had been kept for later,
  // "cloud-early" would be listed beside "cloud-late".
  start_bridge();
  auto later = std::make_shared<FactChannel>();
  ASSERT_TRUE(later->offer({"claude", "UserPromptSubmit", "", "late", "", 0}));
  later->close();
  forward_all(later);
  const auto list = sessions();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "cloud-late");
}

}  // namespace
}  // namespace tamboa::relay
