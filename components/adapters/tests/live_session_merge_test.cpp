/*
 * Merges updates into a plain vector of rows and checks both the rows left behind and the returned
 * flag, which is true when the list changed. A test builds its rows, passes an event, an Answered,
 * an End or a Nothing together with the current second, then reads the same vector, since the
 * merge edits it in place. That second is an argument, so ages are exact, while updated_at_ms
 * comes from the real clock and can only be bounded. One test also passes aged_at, which carries
 * the second of the last ageing from call to call.
 */
#include "adapters/live/session_merge.hpp"
#include "adapters/live/timestamps.hpp"
#include "adapters/tests/live_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamboa::live {
namespace {

// The row helper sets updated_at_ms to its second times 1000. For this base that lies in the past,
// so a stamp from the real clock is larger.
constexpr std::uint64_t t0 = 1714979289;

LiveEvent event(std::string_view state, std::string id = "s1", std::string agent = "claude") {
  LiveEvent e;
  e.id = std::move(id);
  e.agent = std::move(agent);
  // An unknown word has no value here and value() throws, so a misspelt state ends the test
  // instead of merging as some default.
  e.state = state_from_word(state).value();
  return e;
}

using testing::row;

// Everything but the kind and the text is fixed, so two cues made here differ only in those.
SessionCue cue(std::string kind, std::string text) {
  return SessionCue{std::move(kind), "claude", std::move(text), {"yes", "no"}, false, "s1"};
}

// No row has the event's id, so the merge makes one and puts it behind the rows already there.
TEST(LiveSessionMerge, NewRowTakesTheEventAndAppends) {
  std::vector<LiveSession> list{row("old", "codex", "thinking", t0)};
  LiveEvent e = event("thinking");
  e.project = "tam";
  // Longer than a title may be: the prompt keeps all 70 characters, while the title takes the
  // first 60.
  e.prompt = std::string(70, 'p');
  e.model = "opus";
  e.surface = "ide";
  e.detail = "d";
  e.cue = cue("question", "q");
  e.helpers = -2;
  e.files = 3;
  e.handback = true;
  // Read before the merge, so the row's millisecond stamp cannot be lower.
  const auto before = now_ms();
  EXPECT_TRUE(merge_live_event(list, e, t0));
  ASSERT_EQ(list.size(), 2u);
  const LiveSession& r = list[1];
  EXPECT_EQ(r.id, "s1");
  EXPECT_EQ(r.project, "tam");
  EXPECT_EQ(r.prompt, std::string(70, 'p'));
  EXPECT_EQ(r.title, std::string(60, 'p'));
  EXPECT_EQ(r.model, "opus");
  EXPECT_EQ(r.surface, "ide");
  EXPECT_EQ(r.detail, "d");
  EXPECT_EQ(r.cue, e.cue);
  EXPECT_EQ(r.helpers, 0u);  // a negative delta on a new row counts as 0
  EXPECT_EQ(r.files, 3u);
  EXPECT_TRUE(r.handback);
  EXPECT_EQ(r.updated_at, t0);
  EXPECT_GE(r.updated_at_ms, before);
  EXPECT_FALSE(r.background);
}

TEST(LiveSessionMerge, SameEventTwiceInOneSecondChangesNothing) {
  std::vector<LiveSession> list;
  const LiveEvent e = event("running");
  EXPECT_TRUE(merge_live_event(list, e, t0));
  const LiveSession first = list[0];
  // With the same second and the same fields there is nothing to write, so the merge reports no
  // change.
  EXPECT_FALSE(merge_live_event(list, e, t0));
  EXPECT_EQ(list[0], first);  // not even updatedAtMs moves
  // One second later the same event is a change, because updated_at moves. It lands on the
  // existing row, so the list does not grow.
  EXPECT_TRUE(merge_live_event(list, e, t0 + 1));
  EXPECT_EQ(list[0].updated_at, t0 + 1);
  EXPECT_GE(list[0].updated_at_ms, first.updated_at_ms);
  EXPECT_EQ(list.size(), 1u);
}

// Aged once a second, the list loses a row in the first update of the
// second it ages out in, as when every update ages it.
TEST(LiveSessionMerge, AgingOnceASecondDropsARowInTheSecondItAgesOut) {
  // At t0 the done row is 599 seconds old, one short of the 600 at which it goes. At t0 + 1 it
  // reaches 600.
  std::vector<LiveSession> list{row("old", "codex", "done", t0 - 599), row("s2", "codex", "running", t0)};
  std::uint64_t aged_at = 0;
  // Starting from 0, aged_at lets this call age the list and is set to t0, although no row leaves
  // and the result is false.
  EXPECT_FALSE(merge_live_event(list, update::Nothing{}, t0, aged_at));
  EXPECT_EQ(aged_at, t0);
  EXPECT_TRUE(merge_live_event(list, event("running"), t0, aged_at));
  ASSERT_EQ(list.size(), 3u);
  // The second has moved on from aged_at, so the list is aged again. The true result comes from
  // the lost row alone, since Nothing carries no change of its own.
  EXPECT_TRUE(merge_live_event(list, update::Nothing{}, t0 + 1, aged_at));
  EXPECT_EQ(aged_at, t0 + 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "s2");
  EXPECT_EQ(list[1].id, "s1");
}

// A question row resists a done event, and also another state, here running, when keep_question is
// set. Its state, detail and cue stay, so the question is still shown, while counters and
// updated_at follow the event.
TEST(LiveSessionMerge, DoneOrKeepQuestionKeepsAQuestionRow) {
  for (const bool keep_flag : {false, true}) {
    SCOPED_TRACE(keep_flag);
    LiveSession r = row("s1", "claude", "question", t0);
    r.detail = "Which file?";
    r.cue = cue("question", "Which file?");
    std::vector<LiveSession> list{r};
    LiveEvent e = event(keep_flag ? "running" : "done");
    e.keep_question = keep_flag;
    e.detail = "new detail";
    e.cue = cue("approval", "other");
    e.commands = 1;
    EXPECT_TRUE(merge_live_event(list, e, t0 + 5));
    EXPECT_EQ(list[0].state, "question");
    EXPECT_EQ(list[0].detail, "Which file?");
    EXPECT_EQ(list[0].cue, r.cue);
    EXPECT_EQ(list[0].commands, 1u);
    EXPECT_EQ(list[0].updated_at, t0 + 5);
  }
}

// Counters in an event are signed changes to unsigned 32-bit totals, and the merge clamps at both
// ends instead of wrapping. For example, 4294967290 plus 100 would pass the maximum by 95, so
// tasks_done stops at 4294967295, and helpers at 0 minus 1 stays 0.
TEST(LiveSessionMerge, CountersSaturate) {
  LiveSession r = row("s1", "claude", "thinking", t0);
  r.helpers = 0;
  r.tasks_done = 4294967290u;
  r.commands = 4294967295u;
  std::vector<LiveSession> list{r};
  LiveEvent e = event("thinking");
  e.keep_state = true;
  e.helpers = -1;
  e.tasks_done = 100;
  e.commands = 1;
  // The lowest 32-bit int, written as a subtraction because 2147483648 does not fit in an int. It
  // has no positive counterpart, so code that negates the change as an int would overflow here.
  e.tasks_total = -2147483647 - 1;
  merge_live_event(list, e, t0 + 1);
  EXPECT_EQ(list[0].helpers, 0u);
  EXPECT_EQ(list[0].tasks_done, 4294967295u);
  EXPECT_EQ(list[0].commands, 4294967295u);
  EXPECT_EQ(list[0].tasks_total, 0u);
}

// A new prompt sets files and commands back to 0 before the event's own counts are added: files
// goes from 5 to 0 and then to 1, commands from 6 to 0. Helpers and task counts carry on, and a
// title once set is not replaced by the later prompt.
TEST(LiveSessionMerge, NewPromptRestartsFilesAndCommandsOnly) {
  LiveSession r = row("s1", "claude", "done", t0);
  r.title = "first prompt";
  r.prompt = "first prompt";
  r.helpers = 2;
  r.tasks_done = 3;
  r.tasks_total = 4;
  r.files = 5;
  r.commands = 6;
  std::vector<LiveSession> list{r};
  LiveEvent e = event("thinking");
  e.new_prompt = true;
  e.prompt = "second prompt";
  e.files = 1;
  EXPECT_TRUE(merge_live_event(list, e, t0 + 1));
  const LiveSession& s = list[0];
  EXPECT_EQ(s.title, "first prompt");
  EXPECT_EQ(s.prompt, "second prompt");
  EXPECT_EQ(s.helpers, 2u);
  EXPECT_EQ(s.tasks_done, 3u);
  EXPECT_EQ(s.tasks_total, 4u);
  EXPECT_EQ(s.files, 1u);
  EXPECT_EQ(s.commands, 0u);
}

TEST(LiveSessionMerge, SuccessorFieldRules) {
  // The first two blocks each merge into their own copy of this row, so neither sees the other's
  // result. The fields are filled so that a lost value shows, and handback is true so that the
  // event's false can be told from a kept value.
  LiveSession r = row("s1", "claude", "running", t0);
  r.project = "old-project";
  r.prompt = "old prompt";
  r.model = "sonnet";
  r.surface = "cli";
  r.detail = "ls";
  r.cue = cue("approval", "run ls?");
  r.resume_command = "claude --resume s1";
  r.handback = true;

  {  // keep_state with no detail keeps state, detail and cue; empty texts keep the row's
    std::vector<LiveSession> list{r};
    LiveEvent e = event("thinking");
    e.keep_state = true;
    e.helpers = 1;
    merge_live_event(list, e, t0 + 1);
    const LiveSession& s = list[0];
    EXPECT_EQ(s.state, "running");
    EXPECT_EQ(s.detail, "ls");
    EXPECT_EQ(s.cue, r.cue);
    EXPECT_EQ(s.project, "old-project");
    EXPECT_EQ(s.prompt, "old prompt");
    EXPECT_EQ(s.model, "sonnet");
    EXPECT_EQ(s.surface, "cli");
    EXPECT_EQ(s.resume_command, "claude --resume s1");
    EXPECT_FALSE(s.handback);  // copied from the event
    EXPECT_EQ(s.helpers, 1u);
  }
  {  // a plain event replaces state and detail (even with empty) and drops the cue
    std::vector<LiveSession> list{r};
    LiveEvent e = event("done");
    e.project = "new-project";
    e.model = "opus";
    merge_live_event(list, e, t0 + 1);
    const LiveSession& s = list[0];
    EXPECT_EQ(s.state, "done");
    EXPECT_EQ(s.detail, "");
    EXPECT_FALSE(s.cue);
    EXPECT_EQ(s.project, "new-project");
    EXPECT_EQ(s.model, "opus");
  }
  {  // an untitled row takes its title from the first prompt that arrives
    LiveSession untitled = row("s1", "claude", "thinking", t0);
    std::vector<LiveSession> list{untitled};
    LiveEvent e = event("thinking");
    // One character over the title limit, so the cut to 60 is checked on an existing row as well
    // as on a new one.
    e.prompt = std::string(61, 'x');
    merge_live_event(list, e, t0 + 1);
    EXPECT_EQ(list[0].title, std::string(60, 'x'));
  }
}

// The state after the merge decides first: a row that is not done loses its background, whatever
// the event carries. On a done row replace_background takes the event's value, even an absent one,
// and without it the old value stays.
TEST(LiveSessionMerge, BackgroundMerge) {
  const SessionBackground old{1, std::vector<SessionBackgroundItem>{{"old task", std::nullopt, false}}, false};
  const SessionBackground fresh{2, std::vector<SessionBackgroundItem>{{"a", 5, false}, {"b", std::nullopt, true}}, false};
  const SessionBackground empty{0, std::nullopt, false};
  // Same zero count as the one above, but with the last flag set. The merge keeps this value and
  // clears the other.
  const SessionBackground uncounted{0, std::nullopt, true};
  struct Case {
    const char* name;
    const char* state;
    bool replace;
    std::optional<SessionBackground> event_background;
    std::optional<SessionBackground> expected;
  };
  const Case cases[] = {
      {"not done drops both", "running", true, fresh, std::nullopt},
      {"done without replace keeps old", "done", false, fresh, old},
      {"done with replace takes the event's", "done", true, fresh, fresh},
      {"done with replace and none clears", "done", true, std::nullopt, std::nullopt},
      {"count 0 clears", "done", true, empty, std::nullopt},
      {"uncounted 0 is kept", "done", true, uncounted, uncounted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveSession r = row("s1", "claude", "done", t0);
    r.background = old;
    std::vector<LiveSession> list{r};
    LiveEvent e = event(c.state);
    e.replace_background = c.replace;
    e.background = c.event_background;
    merge_live_event(list, e, t0 + 1);
    EXPECT_EQ(list[0].background, c.expected);
  }
  // A new row has no earlier background to keep, so the event's value is stored as it came.
  std::vector<LiveSession> list;
  LiveEvent e = event("done");
  e.replace_background = true;
  e.background = fresh;
  merge_live_event(list, e, t0);
  EXPECT_EQ(list[0].background, fresh);
}

// A stop meant for active rows must not overwrite a state that is already settled or waits on a
// question. In those cases the row keeps its time too, and the merge returns false.
TEST(LiveSessionMerge, StopIfActiveTouchesOnlyABusyRow) {
  struct Case {
    const char* state;
    const char* after;
    bool changed;
  };
  const Case cases[] = {
      {"reading", "stopped", true},   {"writing", "stopped", true},  {"running", "stopped", true},
      {"waiting", "stopped", true},   {"compacting", "stopped", true}, {"thinking", "stopped", true},
      {"question", "question", false}, {"done", "done", false},       {"error", "error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    LiveSession r = row("s1", "grok", c.state, t0);
    r.detail = "kept";
    std::vector<LiveSession> list{r};
    LiveEvent e = event("stopped", "s1", "grok");
    e.stop_if_active = true;
    // Left empty on purpose: a plain event would clear the row's detail with it, but this kind of
    // stop leaves the detail alone.
    e.detail = "";
    EXPECT_EQ(merge_live_event(list, e, t0 + 1), c.changed);
    EXPECT_EQ(list[0].state, c.after);
    EXPECT_EQ(list[0].detail, "kept");
    EXPECT_EQ(list[0].updated_at, c.changed ? t0 + 1 : t0);
  }
  std::vector<LiveSession> list;
  // A plain event with an unknown id would add a row. This one must not, as there is nothing to
  // stop.
  LiveEvent e = event("stopped", "unknown", "grok");
  e.stop_if_active = true;
  EXPECT_FALSE(merge_live_event(list, e, t0));
  EXPECT_TRUE(list.empty());
}

TEST(LiveSessionMerge, AnsweredReturnsOnlyAWaitingRowToThinking) {
  std::vector<LiveSession> list{row("s1", "codex", "running", t0), row("s2", "codex", "waiting", t0)};
  // A row that is not waiting keeps its state and its time, so a late answer does not make it look
  // fresh.
  EXPECT_FALSE(merge_live_event(list, update::Answered{"s1"}, t0 + 3));
  EXPECT_EQ(list[0].state, "running");
  EXPECT_EQ(list[0].updated_at, t0);
  EXPECT_FALSE(merge_live_event(list, update::Answered{"nobody"}, t0 + 3));
  EXPECT_TRUE(merge_live_event(list, update::Answered{"s2"}, t0 + 3));
  EXPECT_EQ(list[1].state, "thinking");
  EXPECT_EQ(list[1].updated_at, t0 + 3);
  // The row helper gave this row exactly t0 * 1000, so a larger value shows that the merge stamped
  // the millisecond clock as well.
  EXPECT_GT(list[1].updated_at_ms, t0 * 1000);
}

// End looks at the id and not at the agent, so the codex row and the claude row named s1 both go.
TEST(LiveSessionMerge, EndRemovesEveryRowOfThatId) {
  std::vector<LiveSession> list{row("s1", "codex", "running", t0), row("s2", "codex", "done", t0),
                                row("s1", "claude", "done", t0)};
  EXPECT_TRUE(merge_live_event(list, update::End{"s1"}, t0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "s2");
  EXPECT_FALSE(merge_live_event(list, update::End{"S2"}, t0));  // exact bytes
}

// A row leaves when its age reaches the limit, not one second after: 600 seconds for done and
// limit, 1800 for running and quiet. The row names give each age, so a pair such as done-599 and
// done-600 stands on either side of the edge. The row stamped 5000 seconds ahead must stay, though
// a bare unsigned subtraction would turn its age into a huge number.
TEST(LiveSessionMerge, AgeingLimitsPerState) {
  const std::uint64_t now = t0 + 10000;
  std::vector<LiveSession> list{
      row("done-599", "codex", "done", now - 599),         row("done-600", "codex", "done", now - 600),
      row("limit-600", "codex", "limit", now - 600),       row("error-599", "codex", "error", now - 599),
      row("run-1799", "codex", "running", now - 1799),     row("run-1800", "codex", "running", now - 1800),
      row("quiet-1800", "codex", "quiet", now - 1800),     row("future", "codex", "done", now + 5000),
      row("restart:codex:1", "codex", "restartToLink", 0),
  };
  EXPECT_TRUE(merge_live_event(list, update::Nothing{}, now));
  std::vector<std::string> ids;
  for (const auto& r : list) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"done-599", "error-599", "run-1799", "future", "restart:codex:1"}));
  // The first pass took out every row that was due, so a second one at the same time finds nothing
  // and reports no change.
  EXPECT_FALSE(merge_live_event(list, update::Nothing{}, now));
}

TEST(LiveSessionMerge, RestartRowsNeverAgeButGoWhenTheirAgentSpeaks) {
  std::vector<LiveSession> list{row("restart:codex:1", "codex", "restartToLink", 0),
                                row("restart:claude:2", "claude", "restartToLink", 0)};
  // The time is far past both age limits and the id matches no row, so this call could only remove
  // rows by ageing. Restart rows are exempt from that.
  EXPECT_FALSE(merge_live_event(list, update::Answered{"x"}, 4000000000ULL));
  EXPECT_EQ(list.size(), 2u);
  // The size stays 2 because one row leaves and one arrives: the codex restart row goes, the
  // claude one stays, and s9 is appended.
  EXPECT_TRUE(merge_live_event(list, event("thinking", "s9", "codex"), 4000000000ULL));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "restart:claude:2");
  EXPECT_EQ(list[1].id, "s9");
}

TEST(LiveSessionMerge, DroppingARestartRowCountsAsAChangeEvenWhenTheEventChangesNothing) {
  std::vector<LiveSession> list;
  const LiveEvent e = event("running", "s1", "codex");
  merge_live_event(list, e, t0);
  list.push_back(row("restart:codex:1", "codex", "restartToLink", t0));
  // Repeating this event in the same second would return false by itself, so the true result comes
  // from the dropped restart row.
  EXPECT_TRUE(merge_live_event(list, e, t0));
  EXPECT_EQ(list.size(), 1u);
}

// The restart rows leave and the event's row is found in the same pass: the
// row the event lands on is the right one wherever the dropped rows stood.
TEST(LiveSessionMerge, RestartRowsGoAndTheEventFindsItsRowWhereverTheyStand) {
  struct Case {
    const char* name;
    std::vector<LiveSession> list;
    std::vector<std::string> ids_after;
  };
  // The time of 0 has no effect on these rows, since restart rows do not age. They leave only
  // because their agent sent an event.
  const auto restart = [](std::string id, std::string agent) {
    return row(std::move(id), std::move(agent), "restartToLink", 0);
  };
  // Dropping a row shifts those behind it, so a position noted for s1 beforehand can go stale.
  // With restart rows around it, s1 moves from index 2 to index 1, and the old index would then
  // point at b. When the restart row itself is called s1 it is dropped like the others, and the
  // event adds a new s1 at the end.
  const Case cases[] = {
      {"restart rows before the row",
       {restart("restart:codex:1", "codex"), restart("restart:codex:2", "codex"), row("s1", "codex", "running", t0)},
       {"s1"}},
      {"restart rows around the row",
       {row("a", "codex", "running", t0), restart("restart:codex:1", "codex"), row("s1", "codex", "running", t0),
        restart("restart:codex:2", "codex"), row("b", "codex", "running", t0)},
       {"a", "s1", "b"}},
      {"another agent's restart rows stay",
       {restart("restart:claude:1", "claude"), row("s1", "codex", "running", t0), restart("restart:codex:2", "codex")},
       {"restart:claude:1", "s1"}},
      {"a restart row with the event's id is not the event's row",
       {restart("s1", "codex"), row("a", "codex", "running", t0)},
       {"a", "s1"}},
      {"no row yet: the event's row comes last",
       {restart("restart:codex:1", "codex"), row("a", "codex", "running", t0)},
       {"a", "s1"}},
  };
  for (const auto& c : cases) {
    auto list = c.list;
    // The event says done while the ordinary rows start as running, so the state shows which row
    // it landed on.
    EXPECT_TRUE(merge_live_event(list, event("done", "s1", "codex"), t0)) << c.name;
    std::vector<std::string> ids;
    for (const auto& r : list) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids_after) << c.name;
    // Checking the ids alone would miss an event written to a neighbour, so the other codex rows
    // must still be running. The claude restart row is only checked by its place in the list.
    for (const auto& r : list) {
      if (r.id == "s1") {
        EXPECT_EQ(r.state, "done") << c.name;
      } else if (r.agent == "codex") {
        EXPECT_EQ(r.state, "running") << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace tamboa::live
