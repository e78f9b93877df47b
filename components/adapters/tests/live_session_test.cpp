/*
 * Checks how a live session row is turned into JSON, how long it stays fresh, how restart rows are
 * recognised and dropped, and how state words map to table entries. The JSON tests compare
 * serialized text, so key order and the choice between leaving a key out and writing an empty
 * value are part of the contract. The later tests link up through the state word: it selects the
 * age limit, marks a row as a restart row and decides whether the session is busy. Rows are built
 * afresh inside the tests, so no test depends on another having run.
 */
#include "adapters/live/live_session.hpp"
#include "adapters/live/session_state.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tamboa::live {
namespace {

// The adjacent raw literals join into one string with no separator, so a key moved or a space
// added in the serializer fails the comparison. The row sets the optional parts too, which pins
// where they sit after the fixed keys.
TEST(LiveSessionJson, FullRowGolden) {
  LiveSession row;
  row.id = "sess-1";
  row.agent = "claude";
  row.project = "tam";
  row.title = "fix the \"build\"";
  // The escape here and the plain character in the expected text must give the same bytes. Raw
  // literals do not process escapes, which is why the expected side spells the character out.
  row.prompt = "fix the \"build\"\u00e9";
  row.state = "done";
  row.detail = "main.cpp +3 \u22121";
  row.model = "opus";
  row.updated_at = 1714979289;
  row.updated_at_ms = 1714979289123;
  row.helpers = 1;
  row.tasks_done = 2;
  row.tasks_total = 3;
  row.files = 4;
  // The largest 32-bit unsigned value; a detour through a signed 32-bit integer would print it as
  // -1.
  row.commands = 4294967295u;
  row.resume_command = "claude --resume sess-1";
  // Absent and false parts leave no key behind: the first item has no "scheduled", the second has
  // no "startedAt", and the closing false produces no "uncounted".
  row.background = SessionBackground{
      2,
      std::vector<SessionBackgroundItem>{{"npm run dev", 1714979000000, false}, {"nightly check", std::nullopt, true}},
      false};
  // Unlike "scheduled", a false "canAnswer" is still written, so a reader of the cue can rely on
  // the key being there.
  row.cue = SessionCue{"question", "claude", "Which one?", {"A", "B"}, false, "sess-1"};
  row.surface = "ide";
  row.handback = true;
  EXPECT_EQ(sessions::serialize_session(row),
            R"({"id":"sess-1","agent":"claude","project":"tam","title":"fix the \"build\"",)"
            R"("prompt":"fix the \"build\"é","state":"done","detail":"main.cpp +3 −1",)"
            R"("model":"opus","updatedAt":1714979289,"updatedAtMs":1714979289123,"helpers":1,)"
            R"("tasksDone":2,"tasksTotal":3,"files":4,"commands":4294967295,)"
            R"("resumeCommand":"claude --resume sess-1","background":{"count":2,"items":[)"
            R"({"label":"npm run dev","startedAt":1714979000000},)"
            R"({"label":"nightly check","scheduled":true}]},)"
            R"("cue":{"kind":"question","agent":"claude","text":"Which one?","options":["A","B"],)"
            R"("canAnswer":false,"jumpTarget":"sess-1"},"surface":"ide","handback":true})");
}

// Separates keys that are part of the fixed shape from optional ones. Unset texts appear as "",
// the model as null and the times as 0, while helpers, task counts, files, commands, background,
// cue, surface and handback vanish.
TEST(LiveSessionJson, MinimalRowGolden) {
  LiveSession row;
  row.id = "codex";
  row.agent = "codex";
  row.state = "thinking";
  EXPECT_EQ(sessions::serialize_session(row),
            R"({"id":"codex","agent":"codex","project":"","title":"","prompt":"",)"
            R"("state":"thinking","detail":"","model":null,"updatedAt":0,"updatedAtMs":0})");
}

// A missing item list and an empty one are different: nullopt leaves "items" out, an empty vector
// writes []. A cue keeps its empty texts and empty options as keys.
TEST(LiveSessionJson, BackgroundAndCueForms) {
  EXPECT_EQ(sessions::serialize_background(SessionBackground{0, std::nullopt, true}),
            R"({"count":0,"uncounted":true})");
  EXPECT_EQ(sessions::serialize_background(SessionBackground{0, std::vector<SessionBackgroundItem>{}, false}),
            R"({"count":0,"items":[]})");
  EXPECT_EQ(sessions::serialize_cue(SessionCue{"plan", "", "", {}, true, ""}),
            R"({"kind":"plan","agent":"","text":"","options":[],"canAnswer":true,"jumpTarget":""})");
}

// The byte ff cannot occur in UTF-8. It becomes U+FFFD, the bytes ef bf bd, so one bad byte in an
// id does not cost the whole row.
TEST(LiveSessionJson, BrokenUtf8IsRepairedNotThrown) {
  LiveSession row;
  row.id = "a\xff";
  row.state = "done";
  EXPECT_TRUE(sessions::serialize_session(row).starts_with("{\"id\":\"a\xef\xbf\xbd\","));
}

// The limits are exclusive: at 599 seconds a done row is fresh, at 600 it is not. Finished states
// use 600, active and unknown words use 1800, and restartToLink outlives even an age of
// 1000000000.
TEST(LiveSessionRetention, AgeLimitsPerState) {
  struct Row {
    const char* state;
    std::uint64_t age;
    bool fresh;
  };
  const Row rows[] = {
      {"done", 599, true},      {"done", 600, false},         {"error", 599, true},
      {"error", 600, false},    {"limit", 600, false},        {"stopped", 600, false},
      {"stopped", 0, true},     {"thinking", 1799, true},     {"thinking", 1800, false},
      {"question", 1800, false}, {"blocked", 1799, true},     {"idle", 1800, false},
      {"quiet", 1799, true},    {"made-up", 1799, true},      {"made-up", 1800, false},
      {"restartToLink", 1000000000, true},
  };
  // Must stay larger than the greatest age in the table, because now - r.age is unsigned and would
  // wrap below zero.
  const std::uint64_t now = 2000000000;
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.state) + " " + std::to_string(r.age));
    LiveSession row;
    row.state = r.state;
    row.updated_at = now - r.age;
    EXPECT_EQ(session_is_fresh(now, row), r.fresh);
  }
  // A plain unsigned now - updated_at would wrap to a huge age here and make the row stale.
  LiveSession ahead;
  ahead.state = "done";
  ahead.updated_at = now + 100000;
  EXPECT_TRUE(session_is_fresh(now, ahead));  // a row from the future has age 0
}

// The number counts when the state is restartToLink and the id is "restart:", the row's own agent,
// ":" and a decimal that fits 32 bits. A plus sign and leading zeros pass, so "007" gives 7, while
// 4294967296 is one too large and gives nullopt instead of wrapping to 0. Trailing characters,
// even a space, refuse the id.
TEST(LiveSessionRestartRows, RowNumber) {
  struct Row {
    const char* state;
    const char* agent;
    const char* id;
    std::optional<std::uint32_t> number;
  };
  const Row rows[] = {
      {"restartToLink", "codex", "restart:codex:3", 3},
      {"restartToLink", "codex", "restart:codex:+3", 3},
      {"restartToLink", "codex", "restart:codex:007", 7},
      {"restartToLink", "codex", "restart:codex:4294967295", 4294967295u},
      {"restartToLink", "codex", "restart:codex:4294967296", std::nullopt},
      {"restartToLink", "codex", "restart:codex:99999999999999999999999", std::nullopt},
      {"restartToLink", "codex", "restart:codex:+", std::nullopt},
      {"restartToLink", "codex", "restart:codex:-", std::nullopt},
      {"restartToLink", "codex", "restart:codex:-1", std::nullopt},
      {"restartToLink", "codex", "restart:codex:", std::nullopt},
      {"restartToLink", "codex", "restart:codex:1 ", std::nullopt},
      {"restartToLink", "codex", "restart:codex:1a", std::nullopt},
      {"restartToLink", "codex", "restart:claude:1", std::nullopt},  // another agent's id
      {"restartToLink", "codex", "restart:codex", std::nullopt},
      {"restartToLink", "", "restart::5", 5},
      {"done", "codex", "restart:codex:3", std::nullopt},
      {"restarttolink", "codex", "restart:codex:3", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    LiveSession row;
    row.state = r.state;
    row.agent = r.agent;
    row.id = r.id;
    EXPECT_EQ(restart_row_number(row), r.number);
  }
}

TEST(LiveSessionRestartRows, DropOnlyThatAgentsRestartRows) {
  auto make = [](const char* id, const char* agent, const char* state) {
    LiveSession row;
    row.id = id;
    row.agent = agent;
    row.state = state;
    return row;
  };
  // The two survivors each miss one condition: s1 has the right agent but another state,
  // restart:claude:1 the right state but another agent.
  std::vector<LiveSession> list = {make("restart:codex:1", "codex", "restartToLink"),
                                   make("s1", "codex", "done"),
                                   make("restart:claude:1", "claude", "restartToLink"),
                                   make("restart:codex:2", "codex", "restartToLink")};
  EXPECT_TRUE(drop_restart_rows(list, "codex"));
  // ASSERT rather than EXPECT, since the index reads below would run past the end of a shorter
  // list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "s1");
  EXPECT_EQ(list[1].id, "restart:claude:1");
  // The result tells whether something was removed, so a repeated call on the reduced list reports
  // false.
  EXPECT_FALSE(drop_restart_rows(list, "codex"));
}

TEST(LiveSessionStates, EveryWordRoundTrips) {
  for (const auto& row : session_states) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(state_word(row.state), row.word);
    EXPECT_EQ(state_from_word(row.word), row.state);
    // Comparing addresses shows that the lookup returns a reference into the table and not a copy.
    // It also fails if two table rows share a word.
    EXPECT_EQ(&session_state(row.word), &row);
    EXPECT_EQ(is_busy_state(row.word), row.busy);
  }
  // Lookup is exact in case and spacing. An unknown word gives nullopt from state_from_word, but
  // session_state falls back to the blocked row, so its callers still get a usable entry.
  for (const char* word : {"", "Done", " done", "restarttolink", "made-up"}) {
    EXPECT_EQ(state_from_word(word), std::nullopt) << word;
    EXPECT_EQ(&session_state(word), &state_row(SessionState::blocked)) << word;
  }
}

// A question counts as busy although it waits for the user, while blocked does not. Unknown words
// are not busy, which agrees with their fallback to the blocked row.
TEST(LiveSessionStates, BusyStates) {
  for (const char* word : {"reading", "writing", "running", "waiting", "compacting", "thinking", "question"}) {
    EXPECT_TRUE(is_busy_state(word)) << word;
  }
  for (const char* word : {"done", "stopped", "error", "limit", "blocked", "idle", "quiet",
                           "restartToLink", "", "Running", "busy"}) {
    EXPECT_FALSE(is_busy_state(word)) << word;
  }
}

}  // namespace
}  // namespace tamboa::live
