/*
 * Runs the usage loop and the snapshot command against a temporary home and records what they
 * send. The fixture writes one Codex log at 95 percent and points the record's callbacks at a
 * shared list of lines. The loop tests write their warning settings, choose a pause, spawn the
 * task, and wait for whole cycles before they compare. The runtime has to be stopped and joined
 * before the home folder and the record go away, because the loop keeps using both.
 */
#include "desktop/native/usage/usage_meter.hpp"

#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace tamboa::usage {
namespace {

using tamboa::testing::write_bytes;
namespace fs = std::filesystem;

// What the loop sent out, in order: events to the Dorvel windows and cues.
struct Sent {
  // Guards the lines, since the loop's callbacks add to them while the test thread polls.
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  // Hands out a copy, so the caller can go through the lines after the lock is released.
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex);
    return lines;
  }
  // Counts lines by their beginning, so an event name alone matches whatever its payload. It locks
  // through copy and must not be called with the mutex already held, because the mutex is not
  // recursive.
  std::size_t count(const std::string& start) {
    std::size_t n = 0;
    for (const auto& line : copy()) n += line.starts_with(start);
    return n;
  }
};

class UsageMeterTest : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(config);
    const fs::path day = home / ".codex" / "sessions" / "2025" / "01" / "02";
    fs::create_directories(day);
    write_bytes(day / "rollout-a.jsonl",
                R"({"payload":{"rate_limits":{"primary":{"used_percent":95,"window_minutes":300,"resets_at":1700000000}}}})"
                "\n");
    // The record is completed before the runtime starts, so no task can see it half filled.
    record.blocking = runtime.blocking_executor();
    record.to_dorvel_windows = [this](std::string_view event, const std::string& payload) {
      sent.add(std::string(event) + " " + payload);
    };
    record.play_cue = [this](std::string_view cue) { sent.add("cue " + std::string(cue)); };
    record.sessions_folder = [this] { return home / ".codex" / "sessions"; };
    runtime.start();
  }
  void TearDown() override {
    // The spawned loop has no end of its own in these tests. Joining here keeps it from touching
    // sent or the home folder while they are torn down.
    runtime.stop();
    runtime.join();
    TempHome::TearDown();
  }
  // The argument is raw JSON that becomes the value of usageWarn, so it must be a complete object.
  void warn_settings(const char* usage_warn) {
    write_bytes(config / "ui.json", std::string(R"({"alerts":{"usageWarn":)") + usage_warn + "}}");
  }
  // The Claude update is the last line of a cycle, so seeing n of them means that n cycles have
  // sent everything, warnings included.
  bool cycles(std::size_t n) {
    return runtime_test::eventually([&] { return sent.count("usage-update {\"agent\":\"claude-code\"") >= n; });
  }

  Sent sent;
  UsageRecord record;
  // Declared last and so destroyed first, before the record and the list that its tasks refer to.
  runtime::Runtime runtime;
};

constexpr const char* codex_update =
    R"(usage-update {"agent":"codex","windows":[{"kind":"5h","pct":95,"resetsAt":1700000000}]})";
constexpr const char* claude_update = R"(usage-update {"agent":"claude-code","unknown":true})";

TEST_F(UsageMeterTest, TheFirstCycleAtOnceWithItsWarningsAndOneCue) {
  warn_settings(R"({"on":true,"at":[75,90]})");
  // The long pause keeps a second cycle out of the comparison, and it also shows that the first
  // cycle does not wait for the pause.
  record.pause = std::chrono::hours(1);
  runtime::spawn(runtime.executor(), usage_task(record));
  ASSERT_TRUE(cycles(1));
  // 95 percent passes both levels, which gives two warnings in rising order. The cue follows the
  // first warning and is not repeated for the second.
  EXPECT_EQ(sent.copy(), (std::vector<std::string>{
                             codex_update,
                             R"(usage-warn {"agent":"codex","at":75,"kind":"5h","pct":95,"resetsAt":1700000000})",
                             "cue usage-limit",
                             R"(usage-warn {"agent":"codex","at":90,"kind":"5h","pct":95,"resetsAt":1700000000})",
                             claude_update,
                         }));
}

TEST_F(UsageMeterTest, LaterCyclesSendTheSnapshotsAgainButNoWarning) {
  warn_settings(R"({"on":true,"at":[90]})");
  record.pause = std::chrono::milliseconds(1);
  runtime::spawn(runtime.executor(), usage_task(record));
  ASSERT_TRUE(cycles(3));
  // More cycles may run between the wait and the count, so the snapshots have just a lower bound.
  // The warning and the cue need exact counts, as the reset time stays the same from cycle to
  // cycle.
  EXPECT_GE(sent.count(codex_update), 3u);
  EXPECT_EQ(sent.count("usage-warn"), 1u);
  EXPECT_EQ(sent.count("cue"), 1u);
}

TEST_F(UsageMeterTest, WarningsOffStillSendTheSnapshots) {
  warn_settings(R"({"on":false,"at":[75,90]})");
  record.pause = std::chrono::hours(1);
  runtime::spawn(runtime.executor(), usage_task(record));
  ASSERT_TRUE(cycles(1));
  EXPECT_EQ(sent.copy(), (std::vector<std::string>{codex_update, claude_update}));
}

TEST_F(UsageMeterTest, TheSnapshotCommandAnswersCodexAndClaudesUnknownForm) {
  // Claude's answer stays in the unknown form even with this usage file in place.
  write_bytes(config / "claude-usage.json", R"({"rate_limits":{"five_hour":{"used_percentage":10,"resets_at":1}}})");
  auto task = usage_snapshot_command(record, {});
  const ipc::Answer answer = runtime_test::run_task(runtime.executor(), std::move(task));
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value.dump(), R"([{"agent":"codex","windows":[{"kind":"5h","pct":95,"resetsAt":1700000000}]},)"
                                 R"({"agent":"claude-code","unknown":true}])");
  // The command returns its result to the caller and sends no events or cues.
  EXPECT_TRUE(sent.copy().empty());
}

}  // namespace
}  // namespace tamboa::usage
