/*
 * Follows a Cursor transcript as it grows and turns its new lines into session events. read_follow
 * reads on from a request's offset and returns the events with an updated request; follow_tick
 * publishes those events and stores the requests, using merge_follows to respect changes made in
 * the meantime. A request carries its unfinished line from one read to the next, so each result
 * has to be passed into the following call.
 */
#include "bridge/server/cursor_follower.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bridge/server/session_watchers.hpp"
#include "bridge/server/tests/watch_fixture.hpp"

namespace tamboa::cursor_transcript {
namespace {

using server::server_test::WatchTest;
namespace fs = std::filesystem;

const std::string user_line = "{\"role\":\"user\",\"message\":{\"content\":\"go\"}}\n";
// The line feed is part of the constant because a line only counts once it is complete. Reading
// this one ends the follow.
const std::string done_line = "{\"type\":\"turn_ended\",\"status\":\"success\"}\n";

// The name is pasted in unescaped, so it must need no JSON escaping. It comes back as the event's
// detail and the cue text.
std::string plan_line(const std::string& name) {
  return R"({"message":{"content":[{"type":"tool_use","name":"CreatePlan","input":{"name":")" + name +
         "\"}}]}}\n";
}

class CursorFollower : public WatchTest {
 protected:
  void SetUp() override {
    // The base class goes first because the folder is built under its home.
    WatchTest::SetUp();
    folder = home / ".cursor" / "projects" / "p1" / "agent-transcripts";
    fs::create_directories(folder);
    transcript = folder / "conv1.jsonl";
  }

  // What the command route adds: following from the file's current end.
  TranscriptFollow request_at_end(const std::string& session = "conv1") {
    // file_size throws if the file is missing, so a test has to write the transcript before it
    // asks for a request.
    return TranscriptFollow{transcript, "", fs::file_size(transcript), session};
  }

  // Replaces the whole list, which drops any request a test set earlier.
  static runtime::Task<void> set_follows(server::BridgeState& bridge, std::vector<TranscriptFollow> list) {
    auto held = co_await bridge.cursor_follows_lock.lock();
    bridge.cursor_follows = std::move(list);
  }
  static runtime::Task<std::vector<TranscriptFollow>> follows_of(server::BridgeState& bridge) {
    auto held = co_await bridge.cursor_follows_lock.lock();
    co_return bridge.cursor_follows;
  }

  fs::path folder;
  fs::path transcript;
};

TEST_F(CursorFollower, OldLinesAreIgnoredAndNewOnesBecomeEvents) {
  testing::write_bytes(transcript, user_line + plan_line("old") + done_line);
  auto bridge = make_bridge();
  // The request is made after the old lines are written, so they lie before its offset. That is
  // why the first tick publishes nothing, not even the end mark.
  run(set_follows(*bridge, {request_at_end()}));
  run(follow_tick(*bridge));
  EXPECT_TRUE(rows(*bridge).empty());

  append(transcript, plan_line("Ship it"));
  run(follow_tick(*bridge));
  const auto r = row(*bridge, "conv1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->agent, "cursor");
  EXPECT_EQ(r->state, "question");
  ASSERT_TRUE(r->cue);
  EXPECT_EQ(r->cue->kind, "plan");
  EXPECT_EQ(r->cue->text, "Ship it");
  // A plan leaves the session waiting on a question but does not end the follow.
  EXPECT_EQ(run(follows_of(*bridge)).size(), 1u);
}

TEST_F(CursorFollower, TurnEndedEndsTheFollowAfterPublishingEverythingRead) {
  testing::write_bytes(transcript, "");
  auto bridge = make_bridge();
  run(set_follows(*bridge, {request_at_end()}));
  append(transcript, user_line + done_line + plan_line("after"));
  run(follow_tick(*bridge));
  EXPECT_TRUE(run(follows_of(*bridge)).empty());
  // The plan after the end mark was in the same read, so it is published last.
  ASSERT_TRUE(row(*bridge, "conv1"));
  // Events are published in file order, so the plan after the end mark has the last word on the
  // row's state.
  EXPECT_EQ(row(*bridge, "conv1")->state, "question");

  // The request is gone by now, so this line is never read and the row stays as it was.
  append(transcript, user_line);
  run(follow_tick(*bridge));
  EXPECT_EQ(row(*bridge, "conv1")->state, "question");
}

TEST_F(CursorFollower, ALineSplitAcrossTwoWritesIsHandledOnceItsLineFeedArrives) {
  testing::write_bytes(transcript, "");
  const std::string line = plan_line("split");
  TranscriptFollow request = request_at_end();

  append(transcript, line.substr(0, 20));
  auto first = read_follow(request);
  EXPECT_TRUE(first.events.empty());
  // The offset moves past the 20 bytes although no line is complete; they are kept in pending and
  // not read again.
  EXPECT_EQ(first.request.offset, 20u);

  // Appends everything but the line's own line feed: size - 20 bytes are left, and one fewer is
  // written.
  append(transcript, line.substr(20, line.size() - 21));
  auto second = read_follow(first.request);
  EXPECT_TRUE(second.events.empty());

  // The line now ends in a carriage return and a line feed, and the name still comes out clean.
  append(transcript, "\r\n");
  auto third = read_follow(second.request);
  ASSERT_EQ(third.events.size(), 1u);
  EXPECT_EQ(third.events[0].detail, "split");
  EXPECT_EQ(third.request.pending, "");

  EXPECT_TRUE(read_follow(third.request).events.empty());
}

// The first read ends inside a two-byte character. The half has to be kept as raw bytes until the
// line is complete; checking or repairing the text after each read would spoil the name.
TEST_F(CursorFollower, AMultiByteCharacterSplitAcrossReadsSurvives) {
  testing::write_bytes(transcript, "");
  const std::string line = plan_line("caf\xC3\xA9 \xE2\x82\xAC");
  const auto cut = line.find("\xC3") + 1;  // between the two bytes of the e acute
  TranscriptFollow request = request_at_end();
  append(transcript, line.substr(0, cut));
  auto first = read_follow(request);
  append(transcript, line.substr(cut));
  auto second = read_follow(first.request);
  ASSERT_EQ(second.events.size(), 1u);
  EXPECT_EQ(second.events[0].detail, "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(CursorFollower, ATruncatedFileRestartsAtItsNewEnd) {
  testing::write_bytes(transcript, user_line + user_line);
  TranscriptFollow request = request_at_end();
  request.pending = "{\"half";
  // The file shrinks from 86 bytes to 0, below the request's offset. The kept half line has to go
  // as well, or it would be glued to the front of the next line and make it unreadable.
  testing::write_bytes(transcript, "");
  auto cut = read_follow(request);
  EXPECT_TRUE(cut.events.empty());
  EXPECT_EQ(cut.request.offset, 0u);
  EXPECT_EQ(cut.request.pending, "");

  append(transcript, done_line);
  auto again = read_follow(cut.request);
  ASSERT_EQ(again.events.size(), 1u);
  EXPECT_EQ(again.events[0].state, live::SessionState::done);
  EXPECT_TRUE(again.ended);
}

TEST_F(CursorFollower, LinksFoldersAndMissingFilesLeaveTheRequestAsItIs) {
  const auto outside = home / "outside.jsonl";
  // The link's target holds an end mark, so reading through the link would show up as an event and
  // an ended follow.
  testing::write_bytes(outside, done_line);
  const auto link = folder / "link.jsonl";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  for (const auto& path : {link, folder, folder / "missing.jsonl"}) {
    // The "x" in pending shows that the request comes back unchanged, not merely without events.
    const TranscriptFollow request{path, "x", 0, "s"};
    const auto read = read_follow(request);
    EXPECT_TRUE(read.events.empty()) << path;
    EXPECT_FALSE(read.ended) << path;
    EXPECT_EQ(read.request.offset, 0u) << path;
    EXPECT_EQ(read.request.pending, "x") << path;
  }
}

TEST(MergeFollows, ChangesTheRouteMadeDuringATickWin) {
  const TranscriptFollow a{"/t/a.jsonl", "", 10, "a"};
  const TranscriptFollow b{"/t/b.jsonl", "", 20, "b"};
  const TranscriptFollow c{"/t/c.jsonl", "", 30, "c"};
  const TranscriptFollow ended{"/t/e.jsonl", "", 40, "e"};
  const std::vector<TranscriptFollow> before{a, b, c, ended};
  std::vector<FollowRead> reads;
  // Each request is copied before its offset moves on by 5, so before keeps the values from the
  // start of the tick. Only e reports its end.
  for (auto r : before) {
    r.offset += 5;
    reads.push_back(FollowRead{r, {}, r.session == "e"});
  }
  // Meanwhile the route repointed b, removed c and added d.
  const TranscriptFollow b_moved{"/t/b2.jsonl", "", 0, "b"};
  const TranscriptFollow d{"/t/d.jsonl", "", 1, "d"};
  // The list as it stands now decides who stays. Session a is unchanged and takes its read offset,
  // 10 + 5 = 15; b keeps its new path and offset 0; c is not brought back; e is dropped because
  // its read ended; d is kept although no read knows it.
  const auto merged = merge_follows({a, b_moved, ended, d}, before, reads);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].session, "a");
  EXPECT_EQ(merged[0].offset, 15u);
  EXPECT_EQ(merged[1].path, b_moved.path);
  EXPECT_EQ(merged[1].offset, 0u);
  EXPECT_EQ(merged[2].session, "d");
}

TEST_F(CursorFollower, TheStartedFollowerPublishesAppendedLines) {
  testing::write_bytes(transcript, user_line);
  auto bridge = make_bridge();
  // The session id differs from the file name conv1, so the row found below takes its key from the
  // request and not from the path.
  run(set_follows(*bridge, {request_at_end("conv-live")}));
  // From here on the follower reads by itself, so the checks poll for the row instead of calling
  // follow_tick.
  server::start_cursor_follower(bridge);
  append(transcript, plan_line("live"));
  EXPECT_TRUE(runtime_test::eventually([&] {
    const auto r = row(*bridge, "conv-live");
    return r && r->state == "question";
  }));
  // Written only after the question was seen. If both writes fell into one read, the row could go
  // straight to done and the first check would miss its state.
  append(transcript, user_line + done_line);
  EXPECT_TRUE(runtime_test::eventually([&] { return row(*bridge, "conv-live")->state == "done"; }));
  EXPECT_TRUE(run(follows_of(*bridge)).empty());
}

}  // namespace
}  // namespace tamboa::cursor_transcript
