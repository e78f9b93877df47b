#include "adapters/live/session_list.hpp"
#include "adapters/live/session_merge.hpp"
#include "adapters/live/session_state.hpp"
#include "adapters/tests/live_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tamboa::live {
namespace {
// Named apart from the merge tests, with which this file may be compiled as one.
namespace kept_list {

constexpr std::uint64_t t0 = 1714979289;

LiveSession row(std::string id, std::string agent, std::string state) {
  return testing::row(std::move(id), std::move(agent), std::move(state), t0);
}

LiveSession restart_row(const std::string& agent, int n) {
  return row("restart:" + agent + ":" + std::to_string(n), agent, "restartToLink");
}

LiveEvent event(SessionState state, std::string id, std::string agent) {
  LiveEvent e;
  e.id = std::move(id);
  e.agent = std::move(agent);
  e.state = state;
  return e;
}

// The rows as the page would see them; the precise clock differs between
// two lists merged a moment apart.
std::vector<LiveSession> without_clock(std::vector<LiveSession> rows) {
  for (auto& r : rows) r.updated_at_ms = 0;
  return rows;
}

// A list kept across thousands of updates, each with its own changes from
// outside the merge in between, holds the same rows and reports the same
// changes as the plain rows merged one update at a time, which look at
// every row on every call.
TEST(SessionList, AKeptListMergesAsThePlainRowsDo) {
  std::mt19937 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> agents{"codex", "claude", "grok"};
  // Ids that collide with restart rows' on purpose: a payload may send any id.
  const std::vector<std::string> ids{"s1", "s2", "s3", "s4", "s5", "restart:codex:1", "restart:claude:2"};
  const std::vector<SessionState> states{SessionState::thinking, SessionState::waiting, SessionState::done,
                                         SessionState::question, SessionState::running, SessionState::stopped,
                                         SessionState::restart_to_link};

  SessionList kept;
  std::vector<LiveSession> plain;
  std::uint64_t kept_aged = 0;
  std::uint64_t plain_aged = 0;
  std::uint64_t now = t0;
  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int what = pick(100);
    if (what < 55) {
      LiveEvent e = event(states[static_cast<std::size_t>(pick(7))], ids[static_cast<std::size_t>(pick(7))],
                          agents[static_cast<std::size_t>(pick(3))]);
      e.keep_state = pick(4) == 0;
      e.stop_if_active = pick(6) == 0;
      e.keep_question = pick(5) == 0;
      const bool a = merge_live_event(kept, e, now, kept_aged);
      const bool b = merge_live_event(plain, e, now, plain_aged);
      ASSERT_EQ(a, b);
    } else if (what < 62) {
      const LiveUpdate end = update::End{ids[static_cast<std::size_t>(pick(7))]};
      ASSERT_EQ(merge_live_event(kept, end, now, kept_aged), merge_live_event(plain, end, now, plain_aged));
    } else if (what < 70) {
      const LiveUpdate answered = update::Answered{ids[static_cast<std::size_t>(pick(7))]};
      ASSERT_EQ(merge_live_event(kept, answered, now, kept_aged),
                merge_live_event(plain, answered, now, plain_aged));
    } else if (what < 78) {
      // The agent watch and the connect page add restart rows.
      LiveSession r = restart_row(agents[static_cast<std::size_t>(pick(3))], pick(3));
      if (kept.find(r.id) == nullptr) kept.push_back(r);
      if (std::none_of(plain.begin(), plain.end(), [&](const LiveSession& p) { return p.id == r.id; })) {
        plain.push_back(r);
      }
    } else if (what < 83) {
      // The agent watch removes the restart rows it no longer offers.
      const int n = pick(3);
      const auto gone = [n](const LiveSession& r) { return restart_row_number(r) == static_cast<std::uint32_t>(n); };
      ASSERT_EQ(kept.erase_if(gone), static_cast<std::size_t>(std::erase_if(plain, gone)));
    } else if (what < 88) {
      const std::string agent = agents[static_cast<std::size_t>(pick(3))];
      ASSERT_EQ(kept.drop_restart_rows(agent), drop_restart_rows(plain, agent));
    } else if (what < 93) {
      // A change the list's members do not cover (a host that went away).
      if (!plain.empty()) {
        const auto at = static_cast<std::size_t>(pick(static_cast<int>(plain.size())));
        const std::string state = pick(2) == 0 ? "idle" : "restartToLink";
        kept.edit()[at].state = state;
        plain[at].state = state;
      }
    } else if (what < 97) {
      // A quiet timer or the Grok watch changes one row found by its id.
      const std::string& id = ids[static_cast<std::size_t>(pick(7))];
      if (LiveSession* r = kept.find_to_change(id); r && r->state != "restartToLink") {
        r->state = "quiet";
        const auto p = std::find_if(plain.begin(), plain.end(), [&](const LiveSession& q) { return q.id == id; });
        ASSERT_NE(p, plain.end());
        p->state = "quiet";
      }
    } else {
      now += static_cast<std::uint64_t>(pick(2000));
    }
    ASSERT_EQ(without_clock(kept.rows()), without_clock(plain));
  }
}

// Each change from outside that moves or adds rows is seen by the next
// lookup: a row found by its id is that row, a restart row is dropped.
TEST(SessionList, LookupsFollowChangesMadeFromOutside) {
  SessionList list(std::vector<LiveSession>{row("a", "codex", "thinking"), row("b", "codex", "thinking")});
  ASSERT_NE(list.find_to_change("b"), nullptr);  // the index is built

  EXPECT_EQ(list.erase_if([](const LiveSession& r) { return r.id == "a"; }), 1u);
  ASSERT_NE(list.find_to_change("b"), nullptr);
  EXPECT_EQ(list.find_to_change("b")->id, "b");
  EXPECT_EQ(list.find("a"), nullptr);

  list.push_back(restart_row("codex", 1));
  EXPECT_TRUE(list.drop_restart_rows("codex"));
  EXPECT_FALSE(list.drop_restart_rows("codex"));

  list.edit().insert(list.edit().begin(), row("c", "claude", "thinking"));
  EXPECT_EQ(list.find_to_change("b"), &list.rows()[1]);
  EXPECT_EQ(list.find("c"), &list.rows()[0]);

  list.edit().push_back(restart_row("claude", 2));
  EXPECT_FALSE(list.drop_restart_rows("codex"));
  EXPECT_TRUE(list.drop_restart_rows("claude"));
  EXPECT_EQ(list.size(), 2u);

  list = std::vector<LiveSession>{restart_row("codex", 3)};
  EXPECT_TRUE(list.drop_restart_rows("codex"));
  EXPECT_EQ(list.size(), 0u);
}

// An event whose id is another agent's restart row takes that row over and,
// keeping its state, leaves a restart row that a later event of its new
// agent drops.
TEST(SessionList, ARestartRowMadeByTheMergeIsDroppedLater) {
  SessionList list(std::vector<LiveSession>{row("s1", "claude", "thinking"), restart_row("codex", 1)});
  std::uint64_t aged = 0;
  LiveEvent takeover = event(SessionState::thinking, "restart:codex:1", "claude");
  takeover.keep_state = true;
  EXPECT_TRUE(merge_live_event(list, takeover, t0, aged));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.rows()[1].agent, "claude");
  EXPECT_EQ(list.rows()[1].state, "restartToLink");

  EXPECT_TRUE(merge_live_event(list, event(SessionState::thinking, "s1", "claude"), t0, aged));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.rows()[0].id, "s1");
}

}  // namespace kept_list
}  // namespace
}  // namespace tamboa::live
