/*
 * Drives quiet timers against a real bridge: a published running or writing row turns quiet once
 * its newest timer ends, provided the agent's process is listed. The process names and the
 * per-session generations live on BridgeState, each behind its own mutex. The names are set before
 * the timer can end, since the outcome depends on them. Where the delay is an hour, the test runs
 * quiet_timer_task by hand with no delay, so that run alone can change the row.
 */
#include "bridge/server/quiet_timers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/server/tests/watch_fixture.hpp"

namespace tamboa::server {
namespace {

using server_test::WatchTest;

class QuietTimers : public WatchTest {
 protected:
  void set_processes(BridgeState& bridge, std::vector<std::string> names) {
    std::lock_guard held(bridge.process_names_mutex);
    bridge.process_names = std::move(names);
  }
  // Gives 0 for a session without an entry. Otherwise it is the number a timer task must still
  // match when it ends.
  std::uint64_t generation(BridgeState& bridge, const std::string& id) {
    std::lock_guard held(bridge.quiet_timers_mutex);
    const auto found = bridge.quiet_timers.find(id);
    return found == bridge.quiet_timers.end() ? 0 : found->second;
  }
  // Ages rows in place under sessions_lock instead of waiting. Only updated_at moves;
  // updated_at_ms keeps its value.
  static runtime::Task<void> age_rows(BridgeState& bridge, std::uint64_t seconds) {
    auto held = co_await bridge.sessions_lock.lock();
    for (auto& r : bridge.sessions.edit()) r.updated_at -= seconds;
  }
  // Runs the session's newest timer to its end, with no real delay.
  void fire_newest(const std::shared_ptr<BridgeState>& bridge, const std::string& id,
                   const std::string& agent) {
    // The generation is read at the moment of the call, which makes this run count as the newest
    // timer; a task given an older number leaves the row alone.
    run(quiet_timer_task(bridge, id, agent, std::chrono::milliseconds(0), generation(*bridge, id)));
  }
};

TEST_F(QuietTimers, ASilentRunningRowOfARunningAgentTurnsQuietWithItsCue) {
  auto bridge = make_bridge();
  set_processes(*bridge, {"bash", "gemini"});
  auto listener = bridge->session_channel.subscribe();
  publish(*bridge, "q-1", "gemini", live::SessionState::running);
  // The timer armed by the publication runs on the runtime's own threads, so the row is polled
  // until it changes.
  ASSERT_TRUE(runtime_test::eventually([&] { return row(*bridge, "q-1")->state == "quiet"; }));
  const auto r = *row(*bridge, "q-1");
  // The row is far younger than two minutes yet reports 120, whereas a row aged by 300 seconds
  // reports at least 300.
  EXPECT_EQ(r.detail, "120");
  ASSERT_TRUE(r.cue);
  EXPECT_EQ(*r.cue, (live::SessionCue{"approval", "gemini", "", {"Open"}, false, "q-1"}));
  EXPECT_FALSE(r.handback);
  EXPECT_EQ(r.updated_at, r.updated_at_ms / 1000);
  // The publication, then the quiet row, reached the session channel.
  std::optional<runtime::Received<std::vector<live::LiveSession>>> last;
  while (auto got = listener.try_receive()) last = std::move(got);
  // The loop kept just the last list received, so the check does not depend on how many lists came
  // before it.
  ASSERT_TRUE(last);
  EXPECT_EQ(std::get<0>(*last).at(0).state, "quiet");
}

TEST_F(QuietTimers, TheDetailCountsTheSecondsSinceTheLastUpdate) {
  // With an hour's delay the timer armed by publish cannot end during the test, which leaves
  // fire_newest as the only trigger.
  auto bridge = make_bridge(WatcherTimings{.quiet_delay = std::chrono::hours(1)});
  set_processes(*bridge, {"gemini"});
  publish(*bridge, "q-2", "gemini", live::SessionState::writing);
  run(age_rows(*bridge, 300));
  fire_newest(bridge, "q-2", "gemini");
  const auto r = *row(*bridge, "q-2");
  EXPECT_EQ(r.state, "quiet");
  const auto detail = std::stoull(r.detail);
  // A range, because the clock may advance between publishing and firing: 300 seconds plus
  // whatever the test itself took.
  EXPECT_GE(detail, 300u);
  EXPECT_LT(detail, 400u);
}

TEST_F(QuietTimers, WithoutTheAgentsProcessNothingChanges) {
  auto bridge = make_bridge(WatcherTimings{.quiet_delay = std::chrono::hours(1)});
  // "gemini-helper" shows that a name which merely starts with the agent's name does not count as
  // its process.
  set_processes(*bridge, {"codex", "gemini-helper"});
  publish(*bridge, "q-3", "gemini", live::SessionState::running);
  fire_newest(bridge, "q-3", "gemini");
  EXPECT_EQ(row(*bridge, "q-3")->state, "running");
  // An agent without process names never turns quiet.
  set_processes(*bridge, {"qoder", "kiro"});
  publish(*bridge, "q-4", "kiro", live::SessionState::running);
  fire_newest(bridge, "q-4", "kiro");
  EXPECT_EQ(row(*bridge, "q-4")->state, "running");
}

TEST_F(QuietTimers, ALaterUpdateCancelsTheTimer) {
  auto bridge = make_bridge(WatcherTimings{.quiet_delay = std::chrono::hours(1)});
  set_processes(*bridge, {"gemini"});
  publish(*bridge, "q-5", "gemini", live::SessionState::running);
  const auto armed = generation(*bridge, "q-5");
  publish(*bridge, "q-5", "gemini", live::SessionState::running);
  // Publishing again raises the generation by one, so the task below carries a stale number. The
  // process is listed and the row is running, which leaves the number as the one reason nothing
  // happens.
  EXPECT_EQ(generation(*bridge, "q-5"), armed + 1);
  run(quiet_timer_task(bridge, "q-5", "gemini", std::chrono::milliseconds(0), armed));
  EXPECT_EQ(row(*bridge, "q-5")->state, "running");

  // A done update only cancels; even its own generation finds a done row.
  publish(*bridge, "q-5", "gemini", live::SessionState::done);
  fire_newest(bridge, "q-5", "gemini");
  EXPECT_EQ(row(*bridge, "q-5")->state, "done");

  // An ended session: the timer finds no row.
  publish(*bridge, "q-6", "gemini", live::SessionState::running);
  const auto before_end = generation(*bridge, "q-6");
  run(publish_live(*bridge, live::LiveUpdate(live::update::End{"q-6"})));
  // Ending a session raises its generation and keeps the entry; an erased entry would read as 0
  // here.
  EXPECT_EQ(generation(*bridge, "q-6"), before_end + 1);
  fire_newest(bridge, "q-6", "gemini");
  EXPECT_FALSE(row(*bridge, "q-6"));
}

TEST_F(QuietTimers, AgentsWhoseApprovalsReachTheWindowNeverTurnQuiet) {
  auto bridge = make_bridge();
  // All four agents are listed, so a missing process cannot be why the first three stay running.
  set_processes(*bridge, {"codex", "claude", "cursor", "gemini"});
  for (const char* agent : {"codex", "claude", "cursor"}) {
    publish(*bridge, std::string("n-") + agent, agent, live::SessionState::running);
    fire_newest(bridge, std::string("n-") + agent, agent);
  }
  // A gemini session armed after them turns quiet; theirs stay as they were.
  publish(*bridge, "n-gemini", "gemini", live::SessionState::running);
  // Waiting for this later timer gives the earlier sessions time to change if they were going to,
  // so the check below is not merely too early.
  ASSERT_TRUE(runtime_test::eventually([&] { return row(*bridge, "n-gemini")->state == "quiet"; }));
  for (const char* agent : {"codex", "claude", "cursor"}) {
    EXPECT_EQ(row(*bridge, std::string("n-") + agent)->state, "running") << agent;
  }
}

}  // namespace
}  // namespace tamboa::server
