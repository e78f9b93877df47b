// The built tam-boa-desktop run as Claude Code runs its status-line command:
// the status-line input on standard input, one line back, exit 0.
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

// The shape Claude Code documents for status-line commands.
std::string status_input(double five_hour, double seven_day) {
  return R"({"hook_event_name":"Status","session_id":"abc123","transcript_path":"/tmp/t.jsonl","cwd":"/work",)"
         R"("model":{"id":"claude-opus-4-1","display_name":"Opus"},)"
         R"("workspace":{"current_dir":"/work","project_dir":"/work"},"version":"2.1.0",)"
         R"("output_style":{"name":"default"},"cost":{"total_cost_usd":0.01,"total_duration_ms":45000},)"
         R"("rate_limits":{"five_hour":{"used_percentage":)" +
         std::to_string(five_hour) + R"(,"resets_at":1738425600},"seven_day":{"used_percentage":)" +
         std::to_string(seven_day) + R"(,"resets_at":1738857600}}})";
}

class StatuslineProgram : public testing::TempHome {
 protected:
  testing::ChildResult run(std::string input) {
    testing::ChildSpec spec;
    spec.argv = {TAMBOA_DESKTOP_BIN, "--claude-statusline"};
    spec.env = {{"HOME", home.string()},
                {"TAM_BOA_CONFIG_DIR", config.string()},
                {"PATH", "/usr/bin:/bin"},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    spec.stdin_bytes = std::move(input);
    // Fifty starts of the whole program at once take a while on a busy
    // machine; the limit only guards against a hang.
    spec.limit = std::chrono::seconds(180);
    return testing::run_child(spec);
  }
};

TEST_F(StatuslineProgram, StoresTheRateLimitsAndPrintsTheStatusText) {
  const auto result = run(status_input(23.5, 41.2));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "Claude 5h 24% \u00B7 week 41%\n");
  EXPECT_EQ(read_bytes(config / "claude-usage.json"),
            R"({"rate_limits":{"five_hour":{"resets_at":1738425600,"used_percentage":23.5},)"
            R"("seven_day":{"resets_at":1738857600,"used_percentage":41.2}}})");
  EXPECT_EQ(read_bytes(config / "claude-statusline-last.txt"), "yes");
  EXPECT_NE(read_bytes(config / "logs" / "hooks.log").find("statusline agent=claude rate_limits=yes"), std::string::npos)
      << "the line is written before the process ends";

  const auto empty = run("");
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, "Claude\n");
  EXPECT_EQ(read_bytes(config / "claude-statusline-last.txt"), "no");
}

TEST_F(StatuslineProgram, InputPastTwoMebibytesIsLeftUnread) {
  // A JSON object padded with blanks so that its closing brace is the last byte.
  const std::string head = R"({"rate_limits":{"five_hour":{"used_percentage":5,"resets_at":9}})";
  const std::size_t limit = 2u << 20;
  const auto padded = [&](std::size_t total) { return head + std::string(total - head.size() - 1, ' ') + "}"; };
  const auto at_limit = run(padded(limit));
  EXPECT_EQ(at_limit.exit_code, 0);
  EXPECT_EQ(at_limit.out, "Claude 5h 5%\n");
  const auto past = run(padded(limit + 1));
  EXPECT_EQ(past.exit_code, 0);
  EXPECT_EQ(past.out, "Claude\n") << "the closing brace stays unread";
}

TEST_F(StatuslineProgram, ManyRunsAtOnceNeverLeaveATornFile) {
  ASSERT_EQ(run(status_input(1, 1)).exit_code, 0);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      const auto text = read_bytes(config / "claude-usage.json");
      if (nlohmann::json::parse(text, nullptr, false).is_discarded()) ++torn;
      ++reads;
    }
  });
  std::vector<std::thread> runs;
  std::atomic<int> failed{0};
  for (int i = 0; i < 50; ++i) {
    runs.emplace_back([&, i] {
      // Inputs of different lengths, so a torn write would show.
      const auto result = run(status_input(i, 100 - i) + std::string(static_cast<std::size_t>(i) * 997, ' '));
      if (result.exit_code != 0 || !result.out.starts_with("Claude 5h ")) ++failed;
    });
  }
  for (auto& t : runs) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
  EXPECT_FALSE(nlohmann::json::parse(read_bytes(config / "claude-usage.json"), nullptr, false).is_discarded());
}

}  // namespace
}  // namespace tamboa
