// The usage meter in the running program under a display: a Codex session
// log past the warning level reaches the Dorvel page as one warning, and
// the sound server plays the "usage-limit" cue once.
#include "probe_fixture.hpp"
#include "tests/support/sound_server.hpp"

#include <algorithm>

namespace tamboa {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Both helpers ask the running program what the page has heard, so the test judges events by what
// arrived at the page, not by what was sent.
class UsageMeterRun : public testing::ProbeFixture {
 protected:
  // Each call takes a new tag, such as h1 and then h2, so an answer already in the output cannot
  // be taken for the new one. With no answer within 10 s the result is JSON null, and malformed
  // text gives a discarded value; neither is an array.
  nlohmann::json heard(const std::string& event) {
    static int serial = 0;
    const std::string tag = "h" + std::to_string(++serial);
    send("heard " + tag + " dorvel " + event);
    std::optional<std::string> reply;
    testing::eventually([&] { return (reply = line_after("heard " + tag + " ")).has_value(); }, 10s);
    return nlohmann::json::parse(reply.value_or("null"), nullptr, false);
  }
  // Counts the page's updates that carry Codex windows; an update marked unknown has no windows
  // and adds nothing. A missing answer counts as 0, so a polling caller simply asks again.
  std::size_t codex_updates() {
    std::size_t n = 0;
    const auto updates = heard("usage-update");
    if (!updates.is_array()) return 0;
    for (const auto& u : updates) n += u.value("agent", "") == "codex" && u.contains("windows");
    return n;
  }
};

// Seconds from the first to the last loud tenth of a second; none when
// nothing was loud.
std::optional<double> loud_span(const std::vector<std::int16_t>& samples) {
  // 4800 samples are a tenth of a second at the 48000 per second used below. A tail shorter than
  // that is not measured.
  constexpr std::size_t tenth = 4800;
  std::optional<std::size_t> first, last;
  for (std::size_t at = 0; at + tenth <= samples.size(); at += tenth) {
    const std::vector<std::int16_t> part(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                         samples.begin() + static_cast<std::ptrdiff_t>(at + tenth));
    if (testing::rms(part) > 300) {
      if (!first) first = at;
      last = at;
    }
  }
  if (!first) return std::nullopt;
  // `last` is where the final loud tenth begins, so its own length is added: first 9600 and last
  // 52800 give 48000 samples, or 1.0 s, and a single loud tenth gives 0.1 s.
  return static_cast<double>(*last - *first + tenth) / 48000;
}

TEST_F(UsageMeterRun, ACodexLogPastTheLevelWarnsThePageOnceWithOneCue) {
  ASSERT_TRUE(display.ok());
  testing::SoundServer server;
  ASSERT_TRUE(server.start(home / "pulse")) << testing::read_bytes(server.log());
  testing::write_bytes(config / "ui.json", R"({"alerts":{"usageWarn":{"on":true,"at":[90]},"volume":100}})");
  ASSERT_TRUE(start({{"PULSE_SERVER", server.client_env().at("PULSE_SERVER")}, {"TAMBOA_PROBE_USAGE_PAUSE_MS", "3000"}}))
      << output();
  ASSERT_TRUE(testing::eventually([&] { return page_finished("dorvel", "tamboa://app/"); }, 60s)) << diag_log();
  // Both listeners are requested, and the second is confirmed, before the log exists; an event
  // sent earlier would not be among those heard.
  send("listen dorvel usage-warn");
  send("listen dorvel usage-update");
  ASSERT_TRUE(testing::eventually([&] { return output().find("listening dorvel usage-update\n") != std::string::npos; }, 20s))
      << output();

  testing::SinkRecording recording;
  // The recording starts before the log is written, so the cue cannot sound ahead of it.
  ASSERT_TRUE(recording.start(server, home / "cue.raw"));
  const fs::path day = home / ".codex" / "sessions" / "2026" / "12" / "17";
  fs::create_directories(day);
  testing::write_bytes(day / "rollout-2026-12-17T05-00-00-a.jsonl",
                       R"({"timestamp":"2026-12-17T05:00:00.000Z","type":"session_meta","payload":{"id":"a"}})"
                       "\n"
                       R"({"timestamp":"2026-12-17T05:01:00.000Z","type":"event_msg","payload":{"type":"token_count",)"
                       R"("rate_limits":{"primary":{"used_percent":93.0,"window_minutes":300,"resets_in_seconds":7200},)"
                       R"("secondary":{"used_percent":12.0,"window_minutes":10080,"resets_in_seconds":400000}}}})"
                       "\n");
  // The log is seen, then two more cycles pass with the same reset time.
  ASSERT_TRUE(testing::eventually([&] { return codex_updates() >= 3; }, 60s)) << output();
  ASSERT_TRUE(recording.record_on(1.5));
  const auto samples = recording.stop();

  // The reset time is the log line's own time plus its seconds: 05:01:00Z plus 7200 s is
  // 07:01:00Z, or 1797490860. The 300-minute window is the "5h" kind, and the other window at 12
  // percent stays below 90 and must give no warning.
  EXPECT_EQ(heard("usage-warn").dump(),
            R"([{"agent":"codex","at":90,"kind":"5h","pct":93,"resetsAt":1797490860}])");
  const auto updates = heard("usage-update");
  EXPECT_TRUE(std::any_of(updates.begin(), updates.end(), [](const nlohmann::json& u) {
    return u.dump() == R"({"agent":"claude-code","unknown":true})";
  })) << updates.dump();
  const auto span = loud_span(samples);
  ASSERT_TRUE(span.has_value()) << "no cue reached the sink";
  // With the pause between cycles set to 3000 ms, a cue repeated in a later cycle would stretch
  // the span past 1.5 s.
  EXPECT_LE(*span, 1.5) << "one cue of a second, not two cycles apart";
  RecordProperty("loud_span_s", std::to_string(*span));
}

}  // namespace
}  // namespace tamboa
