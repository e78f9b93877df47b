/*
 * Tests the Claude usage path from JSON parsing to the refresh snapshot, including the status-line
 * run that writes the file the refresh reads. The parsing tests work on values alone. The others
 * use fixtures built on TempHome and work with files in its folders, comparing exact texts. The
 * two fixtures split the path: one checks what a run writes, the other writes the usage and
 * settings files itself and checks the snapshot.
 */
#include "desktop/native/usage/claude_usage.hpp"
#include "desktop/native/usage/statusline_mode.hpp"

#include "bridge/diag/log_writer.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::usage {
namespace {

using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;
namespace fs = std::filesystem;

std::optional<ClaudeWindow> window(const char* text) {
  const auto value = nlohmann::json::parse(text);
  return parse_claude_window(&value);
}

TEST(ClaudeWindow, BothNumbersOrNone) {
  EXPECT_EQ(window(R"({"used_percentage":41.5,"resets_at":1700000000})"), (ClaudeWindow{41.5, 1700000000}));
  // These take the separate number branches: a fraction is cut off, negatives end at 0, and 1e40
  // ends at the 64-bit maximum, which itself must come through exactly.
  EXPECT_EQ(window(R"({"used_percentage":3,"resets_at":1700000000.75})"), (ClaudeWindow{3, 1700000000}));
  EXPECT_EQ(window(R"({"used_percentage":3,"resets_at":-20})"), (ClaudeWindow{3, 0}));
  EXPECT_EQ(window(R"({"used_percentage":3,"resets_at":-20.5})"), (ClaudeWindow{3, 0}));
  EXPECT_EQ(window(R"({"used_percentage":3,"resets_at":1e40})"), (ClaudeWindow{3, UINT64_MAX}));
  EXPECT_EQ(window(R"({"used_percentage":3,"resets_at":18446744073709551615})"), (ClaudeWindow{3, UINT64_MAX}));
  // A missing member, a number given as text and a value that is no object each give no window, so
  // half a window is not built.
  for (const char* none : {R"({"used_percentage":3})", R"({"resets_at":3})", R"({"used_percentage":"3","resets_at":3})",
                           R"({"used_percentage":3,"resets_at":"3"})", R"([3,3])", "null", "42"}) {
    EXPECT_FALSE(window(none)) << none;
  }
  EXPECT_FALSE(parse_claude_window(nullptr));
}

TEST(ClaudeWindow, StatusTextInItsFourForms) {
  const ClaudeWindow five{41.5, 1}, week{7.2, 2};
  EXPECT_EQ(status_line_text(five, week), "Claude 5h 42% \u00B7 week 7%");
  EXPECT_EQ(status_line_text(five, std::nullopt), "Claude 5h 42%");
  EXPECT_EQ(status_line_text(std::nullopt, week), "Claude week 7%");
  EXPECT_EQ(status_line_text(std::nullopt, std::nullopt), "Claude");
  // Percentages are shown within 0 to 100 and rounded: 130 gives 100, -4 gives 0, 99.5 gives 100
  // and 0.4 gives 0.
  EXPECT_EQ(status_line_text(ClaudeWindow{130, 1}, ClaudeWindow{-4, 1}), "Claude 5h 100% \u00B7 week 0%");
  EXPECT_EQ(status_line_text(ClaudeWindow{99.5, 1}, ClaudeWindow{0.4, 1}), "Claude 5h 100% \u00B7 week 0%");
}

class StatuslineRunTest : public tamboa::testing::TempHome {
 protected:
  std::string usage() const { return read_bytes(config / "claude-usage.json"); }
  std::string marker() const { return read_bytes(config / "claude-statusline-last.txt"); }
  std::string hooks_log() const {
    // Lines are queued, so the file may lack the latest ones until the flush.
    diag::flush_logs();
    return read_bytes(config / "logs" / "hooks.log");
  }
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// The first run in a fresh home finds no marker, which differs from yes, so it stores the word and
// logs once.
TEST_F(StatuslineRunTest, NestedRateLimitsAreStoredPrintedAndMarked) {
  const auto run = statusline_run(
      R"({"model":{"id":"x"},"rate_limits":{"seven_day":{"used_percentage":7.2,"resets_at":1700500000},)"
      R"("five_hour":{"used_percentage":41.5,"resets_at":1700000000,"extra":[1,2.5]}}})");
  EXPECT_EQ(run.line, "Claude 5h 42% \u00B7 week 7%");
  // nlohmann::json keeps object keys sorted, so the stored order differs from the input. The extra
  // member is kept because the whole rate-limits object is stored, while model outside it is
  // dropped.
  EXPECT_EQ(usage(), R"({"rate_limits":{"five_hour":{"extra":[1,2.5],"resets_at":1700000000,"used_percentage":41.5},)"
                     R"("seven_day":{"resets_at":1700500000,"used_percentage":7.2}}})");
  EXPECT_EQ(marker(), "yes");
  EXPECT_TRUE(run.logged);
  const auto log = hooks_log();
  EXPECT_EQ(count(log, "statusline agent=claude rate_limits=yes\n"), 1u) << log;
  EXPECT_EQ(tamboa::testing::mode_of(config / "claude-usage.json"), 0600u);
}

// Without a rate_limits member the document itself counts as the limits, so cwd is stored too. The
// stored 130 is not limited; the bound applies to the printed text.
TEST_F(StatuslineRunTest, TopLevelWindowsStoreTheWholeInput) {
  const auto run = statusline_run(R"({"five_hour":{"used_percentage":130,"resets_at":5},"cwd":"/w"})");
  EXPECT_EQ(run.line, "Claude 5h 100%");
  EXPECT_EQ(usage(), R"({"rate_limits":{"cwd":"/w","five_hour":{"resets_at":5,"used_percentage":130}}})");
}

TEST_F(StatuslineRunTest, InputWithoutAWindowLeavesTheUsageFile) {
  ASSERT_EQ(statusline_run(R"({"rate_limits":{"seven_day":{"used_percentage":50,"resets_at":9}}})").line,
            "Claude week 50%");
  const std::string kept = usage();
  // The last two hold a valid window but broken UTF-8, inside a string and after the object; the
  // whole input is then refused.
  const std::string cases[] = {
      "",
      "not json",
      R"({"rate_limits":{"five_hour":{"used_percentage":"50","resets_at":9}}})",
      "{\"rate_limits\":{\"five_hour\":{\"used_percentage\":50,\"resets_at\":9}},\"x\":\"\xC3\x28\"}",
      "{\"five_hour\":{\"used_percentage\":50,\"resets_at\":9}} \xFF",
  };
  for (const auto& input : cases) {
    // The first case turns the marker from yes to no. The others find no already there, which is
    // why a single line for no is expected below.
    EXPECT_EQ(statusline_run(input).line, "Claude") << input;
    EXPECT_EQ(usage(), kept) << input;
    EXPECT_EQ(marker(), "no") << input;
  }
  const auto log = hooks_log();
  EXPECT_EQ(count(log, "rate_limits=yes"), 1u) << log;
  EXPECT_EQ(count(log, "rate_limits=no"), 1u) << "only changes are logged: " << log;
}

TEST_F(StatuslineRunTest, AMarkerWithBlanksCountsAsItsWord) {
  fs::create_directories(config);
  // The run trims the marker before comparing, so yes matches and the file is left with its
  // blanks.
  write_bytes(config / "claude-statusline-last.txt", "  yes\r\n");
  const auto run = statusline_run(R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":9}}})");
  EXPECT_FALSE(run.logged);
  EXPECT_EQ(marker(), "  yes\r\n");
  EXPECT_EQ(hooks_log(), "");
}

class ClaudeRefreshTest : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(config);
    fs::create_directories(home / ".claude");
  }
  void usage_file(const std::string& text) { write_bytes(config / "claude-usage.json", text); }
  void settings(const std::string& text) { write_bytes(home / ".claude" / "settings.json", text); }
};

TEST_F(ClaudeRefreshTest, WindowsOfTheUsageFile) {
  EXPECT_EQ(claude_refresh().dump(), R"({"agent":"claude-code","unknown":true})") << "no file";
  // The file lists seven_day first and its reset has a fraction; the snapshot puts 5h first and
  // cuts the time to 1700500000.
  usage_file(R"({"rate_limits":{"seven_day":{"used_percentage":7.2,"resets_at":1700500000.9},)"
             R"("five_hour":{"used_percentage":41.5,"resets_at":1700000000}}})");
  EXPECT_EQ(claude_refresh().dump(), R"({"agent":"claude-code","windows":[{"kind":"5h","pct":42,"resetsAt":1700000000},)"
                                     R"({"kind":"week","pct":7,"resetsAt":1700500000}]})");
  usage_file(R"({"seven_day":{"used_percentage":50,"resets_at":1}})");
  EXPECT_EQ(claude_refresh().dump(), R"({"agent":"claude-code","windows":[{"kind":"week","pct":50,"resetsAt":1}]})")
      << "the rate-limits object itself, with a reset long past";
  for (const char* text : {"{\"rate_limits\":{\"five_h", "{}", R"({"rate_limits":{}})"}) {
    usage_file(text);
    EXPECT_EQ(claude_refresh().dump(), R"({"agent":"claude-code","unknown":true})") << text;
  }
}

TEST_F(ClaudeRefreshTest, AStatusLineOfTheUsersOwn) {
  usage_file(R"({"rate_limits":{"five_hour":{"used_percentage":10,"resets_at":1}}})");
  const std::string own = R"({"agent":"claude-code","claudeUsage":"own-statusline","unknown":true})";
  const std::string ours = R"({"agent":"claude-code","windows":[{"kind":"5h","pct":10,"resetsAt":1}]})";
  // A plain string or null under statusLine is treated as another program's line, even when the
  // string names this one. Settings that lack the key or do not parse leave the usage file in
  // charge.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"statusLine":{"type":"command","command":"~/bin/my-line"}})", own},
      {R"({"statusLine":"tam-boa-desktop --claude-statusline"})", own},
      {R"({"statusLine":null})", own},
      {R"({"statusLine":{"type":"command","command":"/opt/tam-boa-desktop --claude-statusline"}})", ours},
      {R"({"statusLine":{"command":"/opt/tam-boa-desktop","args":["--claude-statusline"]}})", ours},
      {R"({"hooks":{}})", ours},
      {"not json", ours},
  };
  for (const auto& [text, expected] : cases) {
    settings(text);
    EXPECT_EQ(claude_refresh().dump(), expected) << text;
  }
  fs::remove(home / ".claude" / "settings.json");
  EXPECT_EQ(claude_refresh().dump(), ours) << "no settings file";
}

TEST_F(ClaudeRefreshTest, ClaudeConfigDirNamesTheSettings) {
  usage_file(R"({"rate_limits":{"five_hour":{"used_percentage":10,"resets_at":1}}})");
  // This test writes no settings file in the default folder, so the own-statusline result has to
  // come from the folder the variable names.
  fs::create_directories(home / "claude-elsewhere");
  write_bytes(home / "claude-elsewhere" / "settings.json", R"({"statusLine":{"command":"other"}})");
  ::setenv("CLAUDE_CONFIG_DIR", (home / "claude-elsewhere").c_str(), 1);
  EXPECT_EQ(claude_refresh().dump(), R"({"agent":"claude-code","claudeUsage":"own-statusline","unknown":true})");
  ::unsetenv("CLAUDE_CONFIG_DIR");
}

}  // namespace
}  // namespace tamboa::usage
