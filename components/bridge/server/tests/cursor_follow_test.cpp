/*
 * Checks what a hook event changes in the bridge besides its reply: the list of Cursor transcripts
 * to follow, the Grok session records and the session rows. The follow list holds one request per
 * session, each with a path, an offset and the start of an unfinished line. It is shared with the
 * follower that reads the files, so the tests read and change it under cursor_follows_lock.
 */
#include "bridge/server/cursor_follow.hpp"

#include <unistd.h>

#include "bridge/server/hook_command.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge_fixture.hpp"
#include "tests/support/json_fixture.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::server::server_test {
namespace {

using test_json::payload;

class CursorFollow : public BridgeTest {
 protected:
  CursorFollow() : folder(tamboa::testing::make_temp_folder("follow")) {}
  // Uses the error_code form of remove_all, since a failed cleanup must not throw out of a
  // destructor.
  ~CursorFollow() override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Returns a copy made under the lock, so the checks can look at it afterwards without holding
  // anything.
  std::vector<TranscriptFollow> follows(BridgeState& bridge) {
    return run([](BridgeState& b) -> runtime::Task<std::vector<TranscriptFollow>> {
      auto held = co_await b.cursor_follows_lock.lock();
      co_return b.cursor_follows;
    }(bridge));
  }

  std::filesystem::path folder;
};

TEST_F(CursorFollow, OnlyPlainFilesAreFollowedFromTheirCurrentEnd) {
  ASSERT_FALSE(folder.empty());
  tamboa::testing::write_bytes(folder / "a.jsonl", "{}\n{}\n");
  std::filesystem::create_directory(folder / "dir.jsonl");
  ASSERT_EQ(::symlink((folder / "a.jsonl").c_str(), (folder / "link.jsonl").c_str()), 0);
  // Two lines of three bytes each put the end at 6. The link is refused although it points to this
  // same plain file.
  EXPECT_EQ(transcript_start(folder / "a.jsonl"), 6u);
  EXPECT_EQ(transcript_start(folder / "dir.jsonl"), std::nullopt);
  EXPECT_EQ(transcript_start(folder / "link.jsonl"), std::nullopt);
  EXPECT_EQ(transcript_start(folder / "missing.jsonl"), std::nullopt);
}

TEST_F(CursorFollow, ASessionKeepsOneRequestThatFollowsItsNewestTranscript) {
  auto bridge = make();
  run(follow_transcript_from(*bridge, "c1", folder / "a.jsonl", 6));
  // Stands in for the follower having read up to byte 9 and kept half a line.
  run([](BridgeState& b) -> runtime::Task<void> {
    auto held = co_await b.cursor_follows_lock.lock();
    b.cursor_follows[0].offset = 9;  // the follower read on
    b.cursor_follows[0].pending = "{\"par";
  }(*bridge));
  // The offset 12 of the repeated request is ignored. Taking it would skip bytes 9 to 11 and cut
  // the kept half line off from its rest.
  run(follow_transcript_from(*bridge, "c1", folder / "a.jsonl", 12));
  auto now = follows(*bridge);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].offset, 9u) << "the same transcript keeps its place";
  EXPECT_EQ(now[0].pending, "{\"par");

  // A new path for c1 replaces its entry in place: it starts at 40 and drops the half line, which
  // belonged to the old file. The other session gets an entry of its own.
  run(follow_transcript_from(*bridge, "c1", folder / "b.jsonl", 40));
  run(follow_transcript_from(*bridge, "c2", folder / "c.jsonl", 0));
  now = follows(*bridge);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].path, folder / "b.jsonl");
  EXPECT_EQ(now[0].offset, 40u);
  EXPECT_EQ(now[0].pending, "");

  // A session end in any letter case stops the following of its session.
  run(cursor_follow_step(*bridge, payload(R"({"hook_event_name":"SESSIONEND","conversation_id":"c1"})")));
  now = follows(*bridge);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].session, "c2");
}

TEST_F(CursorFollow, ACursorHookFollowsItsConversationsTranscriptFromItsEnd) {
  auto bridge = make();
  const auto transcripts = folder / ".cursor" / "projects" / "p1" / "agent-transcripts";
  std::filesystem::create_directories(transcripts);
  tamboa::testing::write_bytes(transcripts / "c9.jsonl", "{\"a\":1}\n");
  ::setenv("TAM_BOA_CURSOR_HOME", folder.c_str(), 1);
  // The environment variable holds for the whole process, so it is set only around these two
  // steps.
  run(cursor_follow_step(*bridge, payload(R"({"hook_event_name":"beforeShellExecution","conversation_id":"c9"})")));
  run(cursor_follow_step(*bridge, payload(R"({"hook_event_name":"beforeShellExecution","conversation_id":"c0"})")));
  ::unsetenv("TAM_BOA_CURSOR_HOME");
  const auto now = follows(*bridge);
  ASSERT_EQ(now.size(), 1u) << "a conversation without a transcript is not followed";
  // The line has seven characters and a line feed, so following starts at byte 8, after what was
  // already written.
  EXPECT_EQ(now[0].offset, 8u);
  EXPECT_EQ(now[0].path.filename(), "c9.jsonl");
}

// The 33 events use sessions k0 to k32, and the oldest record, k0, makes room for the last. If the
// event without a session id made a record too, k1 would also be pushed out and the front would be
// k2.
TEST_F(CursorFollow, GrokSessionRecordsKeepTheNewest32) {
  auto bridge = make();
  for (int i = 0; i < 33; ++i) {
    const auto event = payload(R"({"hook_event_name":"PostToolUse","session_id":"k)" + std::to_string(i) +
                               R"(","cwd":"/w"})");
    live::LiveEvent row;
    row.id = "k" + std::to_string(i);
    row.agent = "grok";
    run(publish_hook_event(*bridge, live::LiveUpdate(row), "grok", event));
  }
  // No session id: its key is "grok:<project>", which makes no record.
  run(publish_hook_event(*bridge, live::LiveUpdate(live::update::Nothing{}), "grok",
                         payload(R"({"hook_event_name":"Stop","cwd":"/w"})")));
  std::lock_guard held(bridge->grok_sessions_mutex);
  ASSERT_EQ(bridge->grok_sessions.size(), 32u);
  EXPECT_EQ(bridge->grok_sessions.front().session_id, "k1");
  EXPECT_EQ(bridge->grok_sessions.back().session_id, "k32");
}

TEST_F(CursorFollow, APermissionPromptOfAWaitingSessionChangesNoRow) {
  auto bridge = make();
  auto route = add_waiting(*bridge, "req_x");  // session "s-req_x"
  const auto prompt =
      payload(R"({"hook_event_name":"Notification","notification_type":"permission_prompt","session_id":"s-req_x"})");
  live::LiveEvent row;
  row.id = "s-req_x";
  row.agent = "claude";
  // The session already waits on a request, so its permission prompt adds no row, even though the
  // update carries one.
  run(publish_hook_event(*bridge, live::LiveUpdate(row), "claude", prompt));
  EXPECT_TRUE(run(sessions_snapshot(*bridge)).empty());
  // The same update without the notification type does add the row, so the type is what held it
  // back.
  run(publish_hook_event(*bridge, live::LiveUpdate(row), "claude",
                         payload(R"({"hook_event_name":"Notification","session_id":"s-req_x"})")));
  EXPECT_EQ(run(sessions_snapshot(*bridge)).size(), 1u);
}

}  // namespace
}  // namespace tamboa::server::server_test
