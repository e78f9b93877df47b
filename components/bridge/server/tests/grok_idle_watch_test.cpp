/*
 * Checks the pass that turns a busy grok session row idle once the session's own event log reports
 * an interrupted or cancelled turn. A typical test gives the bridge a session record and a busy
 * row, runs one pass that just notes where the log ends, appends lines and runs a second pass that
 * acts on them. The order of appends and passes is therefore what is being tested. Records sit in
 * the bridge's grok_sessions behind its mutex, while rows are changed with publish and read with
 * row.
 */
#include "bridge/server/grok_idle_watch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bridge/diag/log_writer.hpp"
#include "bridge/server/grok_cancel.hpp"
#include "bridge/server/session_watchers.hpp"
#include "bridge/server/tests/watch_fixture.hpp"

namespace tamboa::server {
namespace {

using server_test::WatchTest;
namespace fs = std::filesystem;

// An interrupted or cancelled outcome makes a busy row idle, a completed one leaves it alone. The
// cancelled line carries no ts, which gives the tests an event without a time.
const std::string interrupted =
    R"({"type":"turn_ended","outcome":"interrupted","ts":"2026-12-16T06:00:00.123Z"})";
const std::string cancelled = R"({"type":"turn_ended","outcome":"cancelled"})";
const std::string completed = R"({"type":"turn_ended","outcome":"completed","ts":"x"})";

class GrokWatch : public WatchTest {
 protected:
  // Takes the path from events_path, so the test writes exactly where the scan looks. An existing
  // log is left as it is; calling this again does not empty it.
  fs::path log_of(const std::string& cwd, const std::string& id) {
    const auto path = grok_cancel::events_path(home, cwd, id);
    fs::create_directories(path.parent_path());
    if (!fs::exists(path)) tamboa::testing::write_bytes(path, "");
    return path;
  }

  // The new record has no partial line, offset 0 and is not yet seen, so the next pass treats its
  // log as one met for the first time.
  void add_record(BridgeState& bridge, const std::string& id, const std::string& cwd) {
    std::lock_guard held(bridge.grok_sessions_mutex);
    grok_cancel::add_record(bridge.grok_sessions, GrokSessionRecord{id, cwd, "", 0, false});
  }

  // Returns a copy made under the lock, so the caller can compare fields without holding it. An
  // unknown id gives a default record, recognisable by its empty session_id.
  GrokSessionRecord record(BridgeState& bridge, const std::string& id) {
    std::lock_guard held(bridge.grok_sessions_mutex);
    for (const auto& r : bridge.grok_sessions) {
      if (r.session_id == id) return r;
    }
    return {};
  }

  std::string dorvel_log() {
    // The file is read from disk, so log lines still queued have to be written out first.
    diag::flush_logs();
    return tamboa::testing::read_bytes(config / "logs" / "dorvel.log");
  }
};

TEST_F(GrokWatch, AnInterruptedTurnTurnsTheBusyRowIdleAndIsLogged) {
  auto bridge = make_bridge();
  const auto log = log_of("/work/app", "g-1");
  append(log, interrupted + "\n");  // already there: never counts
  add_record(*bridge, "g-1", "/work/app");
  publish(*bridge, "g-1", "grok", live::SessionState::running);

  // The pass returns true while there is a busy grok row to look at. This first one marks the
  // record seen and moves its offset to the end of the log, so the interrupted line already there
  // has no effect.
  EXPECT_TRUE(run(grok_idle_pass(*bridge)));
  EXPECT_EQ(row(*bridge, "g-1")->state, "running");
  EXPECT_TRUE(record(*bridge, "g-1").seen);
  EXPECT_EQ(record(*bridge, "g-1").offset, fs::file_size(log));

  auto listener = bridge->session_channel.subscribe();
  // Both lines arrive in one read: the completed one must not end the scan, and the carriage
  // return before the last newline must not spoil the interrupted one.
  append(log, completed + "\n" + interrupted + "\r\n");
  run(grok_idle_pass(*bridge));
  const auto r = row(*bridge, "g-1");
  EXPECT_EQ(r->state, "idle");
  EXPECT_EQ(r->detail, "");
  EXPECT_GT(r->updated_at_ms, 0u);
  // The two times describe one moment, in whole seconds and in milliseconds: 1500 ms would go with
  // 1 s.
  EXPECT_EQ(r->updated_at, r->updated_at_ms / 1000);
  EXPECT_TRUE(listener.try_receive());
  EXPECT_NE(dorvel_log().find("cancel-idle agent=grok id=g-1 event_ts=2026-12-16T06:00:00.123Z\n"),
            std::string::npos);

  // Not busy any more: nothing to scan.
  EXPECT_FALSE(run(grok_idle_pass(*bridge)));
}

TEST_F(GrokWatch, ALineSplitAcrossScansIsJoinedAndCompletedDoesNothing) {
  auto bridge = make_bridge();
  const auto log = log_of("/w", "g-2");
  add_record(*bridge, "g-2", "/w");
  publish(*bridge, "g-2", "grok", live::SessionState::thinking);
  run(grok_idle_pass(*bridge));

  // The cut leaves {"type":"turn_e at the end of the file. The pass must hold it in partial_line,
  // since the offset has already moved beyond it.
  append(log, completed + "\n" + cancelled.substr(0, 15));
  run(grok_idle_pass(*bridge));
  EXPECT_EQ(row(*bridge, "g-2")->state, "thinking");
  EXPECT_EQ(record(*bridge, "g-2").partial_line, cancelled.substr(0, 15));

  append(log, cancelled.substr(15) + "\n");
  run(grok_idle_pass(*bridge));
  EXPECT_EQ(row(*bridge, "g-2")->state, "idle");
  EXPECT_NE(dorvel_log().find("cancel-idle agent=grok id=g-2 event_ts=\n"), std::string::npos);
}

TEST_F(GrokWatch, AReplacedShorterLogIsReadFromItsStart) {
  auto bridge = make_bridge();
  const auto log = log_of("/w", "g-3");
  // These 401 bytes put the stored offset well past the end of the 78-byte log written later. A
  // size below the offset shows that the file was replaced, so reading starts again at zero.
  append(log, std::string(400, ' ') + "\n");
  add_record(*bridge, "g-3", "/w");
  publish(*bridge, "g-3", "grok", live::SessionState::waiting);
  run(grok_idle_pass(*bridge));
  tamboa::testing::write_bytes(log, interrupted + "\n");
  run(grok_idle_pass(*bridge));
  EXPECT_EQ(row(*bridge, "g-3")->state, "idle");
}

TEST_F(GrokWatch, AWindowsCwdFromTheActiveSessionsMapsToItsEncodedFolder) {
  EXPECT_EQ(grok_cancel::encoded_cwd("C:\\work\\my app"), "C%3A%5Cwork%5Cmy%20app");
  // The two bytes of the accented letter are escaped one by one, and the marks -_.!~*'() stay, as
  // in JavaScript's encodeURIComponent.
  EXPECT_EQ(grok_cancel::encoded_cwd("/h/caf\xC3\xA9-_.!~*'()"), "%2Fh%2Fcaf%C3%A9-_.!~*'()");

  auto bridge = make_bridge();
  fs::create_directories(home / ".grok");
  // The pass has to step over a bare number, another session and a blank cwd before it reaches the
  // usable entry, whose surrounding spaces are trimmed.
  tamboa::testing::write_bytes(home / ".grok" / "active_sessions.json",
                               R"([1, {"session_id":"other","cwd":"/x"}, {"session_id":"g-4","cwd":"  "},)"
                               R"( {"session_id":"g-4","cwd":" C:\\work\\my app "}])");
  const auto log = home / ".grok" / "sessions" / "C%3A%5Cwork%5Cmy%20app" / "g-4" / "events.jsonl";
  fs::create_directories(log.parent_path());
  tamboa::testing::write_bytes(log, "");
  publish(*bridge, "g-4", "grok", live::SessionState::running);
  run(grok_idle_pass(*bridge));
  EXPECT_EQ(record(*bridge, "g-4").cwd, "C:\\work\\my app");
  append(log, interrupted + "\n");
  run(grok_idle_pass(*bridge));
  EXPECT_EQ(row(*bridge, "g-4")->state, "idle");
}

TEST_F(GrokWatch, UnsafeIdsAreNeverScanned) {
  for (const std::string& id : {std::string("a..b"), std::string(81, 'a'), std::string("auth.json"),
                                std::string("a/b"), std::string("a\\b"), std::string()}) {
    EXPECT_FALSE(grok_cancel::safe_session_id(id)) << id;
    // The record is marked seen, so the rule for logs met for the first time is not what keeps the
    // result empty.
    GrokSessionRecord known{id, "/w", "", 0, true};
    EXPECT_TRUE(grok_cancel::scan_sessions(home, {id}, {known}).empty()) << id;
  }
  EXPECT_TRUE(grok_cancel::safe_session_id(std::string(80, 'a')));
  EXPECT_TRUE(grok_cancel::safe_session_id("a.b"));
}

TEST_F(GrokWatch, RowsThatLeftTheBusyStatesStayAsTheyAre) {
  auto bridge = make_bridge();
  const auto log = log_of("/w", "g-5");
  add_record(*bridge, "g-5", "/w");
  publish(*bridge, "g-5", "grok", live::SessionState::running);
  publish(*bridge, "g-6", "grok", live::SessionState::running);
  run(grok_idle_pass(*bridge));
  publish(*bridge, "g-5", "grok", live::SessionState::done);
  append(log, interrupted + "\n");
  // g-5 is no longer scanned; when it is busy again the stored offset
  // still finds what was written meanwhile.
  run(grok_idle_pass(*bridge));
  EXPECT_EQ(row(*bridge, "g-5")->state, "done");
  EXPECT_EQ(record(*bridge, "g-6").session_id, "");  // no cwd known: no record
  publish(*bridge, "g-5", "grok", live::SessionState::thinking);
  run(grok_idle_pass(*bridge));
  EXPECT_EQ(row(*bridge, "g-5")->state, "idle");
}

TEST(GrokCancel, TsTokenAndTheOldestRecordGoesFirst) {
  // The space and the angle brackets are dropped, which leaves the x directly after the zone. The
  // next check shows the cut at 40 characters.
  EXPECT_EQ(grok_cancel::ts_token("2026-12-16T06:00:00+01:00 <x>"), "2026-12-16T06:00:00+01:00x");
  EXPECT_EQ(grok_cancel::ts_token(std::string(50, '1')), std::string(40, '1'));
  std::vector<GrokSessionRecord> records;
  // Adds s0 to s32, one more than the 32 records kept, so s0 is pushed out and s1 becomes the
  // first.
  for (int i = 0; i < 33; ++i)
    grok_cancel::add_record(records, GrokSessionRecord{"s" + std::to_string(i), "/w", "", 0, false});
  ASSERT_EQ(records.size(), 32u);
  EXPECT_EQ(records.front().session_id, "s1");
  EXPECT_EQ(records.back().session_id, "s32");
}

TEST_F(GrokWatch, TheStartedWatcherActsOnItsOwn) {
  auto bridge = make_bridge();
  const auto log = log_of("/w", "g-7");
  add_record(*bridge, "g-7", "/w");
  publish(*bridge, "g-7", "grok", live::SessionState::running);
  start_grok_idle_watch(bridge);
  // Appending before the record is seen could let the first pass count the line as old, and the
  // row would then stay running.
  EXPECT_TRUE(runtime_test::eventually([&] { return record(*bridge, "g-7").seen; }));
  append(log, interrupted + "\n");
  EXPECT_TRUE(runtime_test::eventually([&] { return row(*bridge, "g-7")->state == "idle"; }));
}

}  // namespace
}  // namespace tamboa::server
