/*
 * Checks how session lists travel from the bridge's channel to the page, and what each pass does
 * on the way. Some tests start the pump task and publish lists on the channel, then poll the
 * recording shell until the expected payloads appear; others call session_pass directly, so its
 * effects can be checked as soon as it returns. A pass sends the list to one Dorvel window, plays
 * a cue for a changed state when the page is not there to do it, and clears restart marks of
 * agents that have a real row. States seen in one pass are the previous states of the next.
 */
#include "desktop/native/cards/session_pump.hpp"

#include <nlohmann/json.hpp>

#include "adapters/installers/agent_status.hpp"
#include "platform/clock.hpp"
#include "road_fixture.hpp"

namespace tamboa::app::app_test {
namespace {

using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;
using Rows = std::vector<live::LiveSession>;

live::LiveSession row(std::string id, std::string state, std::string agent = "codex") {
  live::LiveSession r;
  r.id = std::move(id);
  r.agent = std::move(agent);
  r.state = std::move(state);
  return r;
}

TEST(SessionCue, TheTableRowByRow) {
  struct Case {
    const char* previous;
    const char* state;
    bool start_sound;
    std::optional<std::string_view> cue;
  };
  // A cue needs a change of state, and an empty previous state counts as one: "" to "done" plays,
  // "done" to "done" does not. Thinking cues only when start_sound is on and the session comes
  // from "", "idle" or "none", so "running" to "thinking" stays silent. The states waiting,
  // blocked and question share one cue.
  const Case cases[] = {
      {"", "thinking", true, "started"},
      {"idle", "thinking", true, "started"},
      {"none", "thinking", true, "started"},
      {"", "thinking", false, std::nullopt},
      {"running", "thinking", true, std::nullopt},
      {"thinking", "thinking", true, std::nullopt},
      {"done", "done", false, std::nullopt},
      {"", "done", false, "done"},
      {"thinking", "done", false, "done"},
      {"thinking", "limit", false, "usage-limit"},
      {"thinking", "error", false, "error"},
      {"thinking", "waiting", false, "needs-you"},
      {"thinking", "blocked", false, "needs-you"},
      {"thinking", "question", false, "needs-you"},
      {"question", "question", false, std::nullopt},
      {"thinking", "running", true, std::nullopt},
      {"thinking", "idle", true, std::nullopt},
      {"thinking", "restartToLink", true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sessions::choose_cue(c.previous, c.state, c.start_sound), c.cue)
        << c.previous << " -> " << c.state << " start=" << c.start_sound;
  }
}

class SessionPump : public RoadTest {
 protected:
  void start_pump(std::chrono::milliseconds spacing) {
    // Subscribed here and not inside the task, so a list sent right after start_pump already has a
    // listener even if the task has not run yet.
    auto receiver = bridge->session_channel.subscribe();
    runtime::spawn(rt.executor(), sessions::pump_task(road, std::move(receiver), {.spacing = spacing}));
  }
  void TearDown() override {
    // Closing the channel is what ends the pump. The wait lets it drop its receiver before the
    // base is torn down; a test that started no pump passes at once with a count of zero.
    bridge->session_channel.close();
    EXPECT_TRUE(runtime_test::eventually([&] { return bridge->session_channel.listener_count() == 0; }));
    RoadTest::TearDown();
  }
  std::vector<std::string> sent_lists() {
    std::vector<std::string> lists;
    for (const auto& e : shell.events_named("sessions")) lists.push_back(e.payload);
    return lists;
  }
};

TEST_F(SessionPump, ListsDuringAPassAreCoalescedIntoTheNewestAfterTheSpacing) {
  shell.open("dorvel");
  const auto spacing = 50ms;
  start_pump(spacing);
  const Rows a = {row("a", "thinking")};
  const Rows b = {row("b", "thinking")};
  const Rows c = {row("c", "thinking")};
  bool sent_more = false;
  shell.before_emit = [&](const Emitted&) {
    // The hook runs before every recorded event, so without this flag the second pass would
    // publish b and c again, and so on without end.
    if (sent_more) return;
    sent_more = true;
    // Published while the first pass is still running, as lists 10 ms and
    // 20 ms after it would be.
    bridge->session_channel.send(b);
    bridge->session_channel.send(c);
  };
  bridge->session_channel.send(a);
  ASSERT_TRUE(runtime_test::eventually([&] { return sent_lists().size() == 2; }));
  // List a goes out at once, b and c arrive during its pass, and after the spacing only c follows:
  // two payloads for three lists.
  EXPECT_EQ(sent_lists(), (std::vector<std::string>{sessions::serialize_sessions(a), sessions::serialize_sessions(c)}));
  {
    // The times are read straight from the shell, which the pump's thread also writes, so the test
    // takes the lock itself.
    std::lock_guard held(shell.mutex);
    EXPECT_GE(shell.emitted_at[1] - shell.emitted_at[0], spacing) << "passes keep their spacing";
  }
  // A list after a quiet time goes out on its own.
  const Rows d = {row("d", "done")};
  bridge->session_channel.send(d);
  ASSERT_TRUE(runtime_test::eventually([&] { return sent_lists().size() == 3; }));
  EXPECT_EQ(sent_lists().back(), sessions::serialize_sessions(d));
}

TEST_F(SessionPump, ALagGivesTheNewestListStill) {
  shell.open("dorvel");
  start_bridge();
  start_pump(1ms);
  bool flooded = false;
  shell.before_emit = [&](const Emitted&) {
    if (flooded) return;
    flooded = true;
    // All forty lists arrive while the pump is inside its first emit and cannot receive. However
    // many passes follow, the last payload must be r39's.
    for (int i = 0; i < 40; ++i) bridge->session_channel.send({row("r" + std::to_string(i), "running")});
  };
  bridge->session_channel.send({row("first", "running")});
  const auto newest = sessions::serialize_sessions({row("r39", "running")});
  ASSERT_TRUE(runtime_test::eventually([&] { return !sent_lists().empty() && sent_lists().back() == newest; }));
}

TEST_F(SessionPump, CuesPlayOnlyWhileThePageIsNotLive) {
  shell.open("dorvel");
  // Both sessions are new here. s1's thinking would cue "started" but start sounds are off, so
  // only s2's done is heard.
  sessions::session_pass(road, {row("s1", "thinking"), row("s2", "done")});
  EXPECT_EQ(shell.cues, (std::vector<std::string>{"done"})) << "startSound is off by default";
  dorvel.page_live.store(true);
  // The live page keeps the native side silent, but s1's question is still stored as its state.
  // The next pass therefore sees question to question and plays nothing.
  sessions::session_pass(road, {row("s1", "question"), row("s2", "done")});
  EXPECT_EQ(shell.cues.size(), 1u) << "the page plays its own";
  dorvel.page_live.store(false);
  sessions::session_pass(road, {row("s1", "question")});
  EXPECT_EQ(shell.cues.size(), 1u) << "the stored state already holds the change";
  // Live but without the main window: native again.
  dorvel.page_live.store(true);
  shell.close("dorvel");
  shell.open("dorvel-2");
  sessions::session_pass(road, {row("s1", "error")});
  EXPECT_EQ(shell.cues, (std::vector<std::string>{"done", "error"}));
  EXPECT_EQ(shell.events_named("sessions").back().label, "dorvel-2");
}

TEST_F(SessionPump, StartSoundFromTheSettings) {
  std::filesystem::create_directories(config);
  write_bytes(config / "ui.json", R"({"alerts":{"startSound":true}})");
  // No window is open here, so the cue does not depend on the list having somewhere to go.
  sessions::session_pass(road, {row("fresh-start", "thinking")});
  EXPECT_EQ(shell.cues, (std::vector<std::string>{"started"}));
}

TEST_F(SessionPump, TheListGoesThroughTheFirstDorvelWindowNotBeingCreated) {
  const Rows rows = {row("w", "running")};
  sessions::session_pass(road, rows);
  EXPECT_TRUE(shell.emitted.empty()) << "no Dorvel window";
  shell.open("settings");
  shell.open("dorvel-3");
  shell.open("dorvel-5");
  dorvel.mirror_being_created.set("dorvel-3");
  // settings is no Dorvel window and dorvel-3 is marked as being created, which leaves dorvel-5 as
  // the receiver.
  sessions::session_pass(road, rows);
  ASSERT_EQ(shell.emitted.size(), 1u);
  EXPECT_EQ(shell.emitted[0], (Emitted{"dorvel-5", "sessions", sessions::serialize_sessions(rows)}));
  shell.close("dorvel-5");
  sessions::session_pass(road, rows);
  EXPECT_EQ(shell.emitted.size(), 1u) << "the only mirror is being created";
}

TEST_F(SessionPump, ARestartRowKeepsItsMark) {
  std::filesystem::create_directories(config);
  agent_status::mark_restart_pending(config, "codex");
  agent_status::mark_restart_pending(config, "gemini");
  live::LiveSession restart = row("restart:codex:4242", "restartToLink");
  // A restartToLink row only asks for the restart, so it does not count as a session of its agent.
  // The real codex row in the next pass clears codex and leaves gemini, which has no row.
  sessions::session_pass(road, {restart});
  auto status = agent_status::read_status(config);
  EXPECT_EQ(status["restartPending"], nlohmann::json::array({"codex", "gemini"}));
  sessions::session_pass(road, {restart, row("sess-codex", "running")});
  status = agent_status::read_status(config);
  EXPECT_EQ(status["restartPending"], nlohmann::json::array({"gemini"}));
}

TEST_F(SessionPump, EveryMarkedAgentWithARealRowIsClearedWhereverItsRowsStand) {
  std::filesystem::create_directories(config);
  for (const char* agent : {"codex", "gemini", "cline", "grok"}) agent_status::mark_restart_pending(config, agent);
  std::vector<live::LiveSession> rows;
  // The rows that matter stand behind 300 of an unmarked agent, so a search that stopped early
  // would miss them. Grok has two real rows and codex one, so both are cleared; cline has only a
  // restart row and gemini none, so these two stay, in the order they were marked.
  for (int i = 0; i < 300; ++i) rows.push_back(row("other-" + std::to_string(i), "running", "claude"));
  rows.push_back(row("restart:cline:7", "restartToLink", "cline"));
  rows.push_back(row("g1", "running", "grok"));
  rows.push_back(row("g2", "idle", "grok"));
  rows.push_back(row("c1", "thinking", "codex"));
  sessions::session_pass(road, rows);
  EXPECT_EQ(agent_status::read_status(config)["restartPending"], nlohmann::json::array({"gemini", "cline"}));
}

TEST_F(SessionPump, CurrentSessionsAnswersTheFreshList) {
  // The fixture has made a bridge but not yet put it into the slot, and the answer is then an
  // empty list, not an error.
  EXPECT_EQ(run(sessions::current_sessions(road)), nlohmann::json::array()) << "before the bridge runs";
  start_bridge();
  EXPECT_EQ(run(sessions::current_sessions(road)), nlohmann::json::array());
  live::LiveSession fresh = row("live", "running");
  fresh.updated_at = platform::unix_seconds();
  run([](std::shared_ptr<server::BridgeState> b, live::LiveSession r) -> runtime::Task<void> {
    // The row goes in under the sessions lock, and run returns only when the task is done, so the
    // question below finds it.
    auto held = co_await b->sessions_lock.lock();
    b->sessions.push_back(std::move(r));
  }(bridge, fresh));
  EXPECT_EQ(run(sessions::current_sessions(road)), nlohmann::json::parse(sessions::serialize_sessions({fresh})));
}

}  // namespace
}  // namespace tamboa::app::app_test
