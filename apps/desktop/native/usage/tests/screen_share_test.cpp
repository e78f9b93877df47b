/*
 * Checks how a registry listing of capture times becomes a yes or no on whether the screen is
 * being captured. One hex value is read from a line, starts and stops are paired across the whole
 * listing, and a command answers with the result as JSON. The command test needs a started
 * runtime, because the task runs on its executor.
 */
#include "desktop/native/usage/screen_share.hpp"

#include <gtest/gtest.h>

#include "desktop/native/usage/usage_meter.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

namespace tamboa::usage {
namespace {

TEST(RegHexValue, TheFirstWordAfter0xInBase16) {
  // The word is taken after the first 0x, with spaces before it skipped and one plus sign allowed.
  // All of it must be hex digits, so 12g fails as a whole instead of giving 0x12. Overflow depends
  // on the value and not on the digit count: twenty digits with leading zeros give 1, while a 1
  // followed by sixteen zeros needs 65 bits and gives nothing.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"    LastUsedTimeStart    REG_QWORD    0x1db4f0c2a9d1e00", 0x1db4f0c2a9d1e00},
      {"    LastUsedTimeStop    REG_QWORD    0x0", 0},
      {"x 0x+ff", 0xff},
      {"x 0xFFFFFFFFFFFFFFFF", UINT64_MAX},
      {"x 0x10000000000000000", std::nullopt},
      {"x 0x00000000000000000001", 1},
      {"x 0x   12 34", 0x12},
      {"x 0x12 0x34", 0x12},
      {"x 0x0x34", std::nullopt},
      {"x 0x+", std::nullopt},
      {"x 0x++1", std::nullopt},
      {"x 0x-1", std::nullopt},
      {"x 0xg", std::nullopt},
      {"x 0x12g", std::nullopt},
      {"x 0x", std::nullopt},
      {"x 0x   ", std::nullopt},
      {"REG_QWORD 12", std::nullopt},
  };
  for (const auto& [line, value] : cases) EXPECT_EQ(reg_hex_value(line), value) << line;
}

// What "reg query ... /s" prints for two programs, in its own layout.
constexpr const char* key_a = "HKEY_CURRENT_USER\\Software\\...\\graphicsCaptureProgrammatic\\A.exe\r\n";
constexpr const char* key_b = "HKEY_CURRENT_USER\\Software\\...\\graphicsCaptureProgrammatic\\B.exe\r\n";
// Builds a listing line with the four-space gaps and CRLF end of the real layout. The hex text
// goes in unchecked, so tests can pass unreadable values.
std::string value(const char* name, const char* hex) {
  return std::string("    ") + name + "    REG_QWORD    " + hex + "\r\n";
}

TEST(CaptureRunning, AStopPairsWithTheStartPendingBeforeIt) {
  struct Case {
    const char* what;
    std::string listing;
    bool running;
  };
  // One pending start is carried through the listing, and a key line does not clear it. A stop
  // uses it up and reports running if the start is strictly later, so 0x200 against 0x200 is not
  // running, and a stop of 0x0 is earlier than any real start. In the pairs across keys, A's start
  // 0x300 meets B's stop: 0x400 ends it, 0x100 means running. A stop with nothing pending is
  // skipped.
  const Case cases[] = {
      {"no key at all", "", false},
      {"started, stop 0x0",
       std::string(key_a) + value("LastUsedTimeStart", "0x1db4f0c2a9d1e00") + value("LastUsedTimeStop", "0x0"), true},
      {"stopped after its start",
       std::string(key_a) + value("LastUsedTimeStart", "0x100") + value("LastUsedTimeStop", "0x200"), false},
      {"stop equal to start", std::string(key_a) + value("LastUsedTimeStart", "0x200") + value("LastUsedTimeStop", "0x200"),
       false},
      {"the scan goes on with the next key",
       std::string(key_a) + value("LastUsedTimeStart", "0x100") + value("LastUsedTimeStop", "0x200") + "\r\n" + key_b +
           value("LastUsedTimeStart", "0x300") + value("LastUsedTimeStop", "0x0"),
       true},
      {"a stop before its start pairs the start with the next key's stop",
       std::string(key_a) + value("LastUsedTimeStop", "0x0") + value("LastUsedTimeStart", "0x300") + key_b +
           value("LastUsedTimeStop", "0x400"),
       false},
      {"...which may say it runs",
       std::string(key_a) + value("LastUsedTimeStop", "0x0") + value("LastUsedTimeStart", "0x300") + key_b +
           value("LastUsedTimeStop", "0x100"),
       true},
      {"names in any case", value("LASTUSEDTIMESTART", "0x9") + value("lastusedtimestop", "0x1"), true},
      {"an unreadable stop still ends the start",
       value("LastUsedTimeStart", "0x9") + value("LastUsedTimeStop", "0xg") + value("LastUsedTimeStop", "0x1"), false},
      {"an unreadable start changes nothing",
       value("LastUsedTimeStart", "0x9") + value("LastUsedTimeStart", "0xzz") + value("LastUsedTimeStop", "0x1"), true},
      {"a second start replaces the first",
       value("LastUsedTimeStart", "0x9") + value("LastUsedTimeStart", "0x1") + value("LastUsedTimeStop", "0x5"), false},
      {"line feeds alone", "LastUsedTimeStart REG_QWORD 0x9\nLastUsedTimeStop REG_QWORD 0x1\n", true},
      {"no line end at the last line", "LastUsedTimeStart REG_QWORD 0x9\r\nLastUsedTimeStop REG_QWORD 0x1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_running(c.listing), c.running) << c.what;
}

TEST(ScreenShared, TheCommandAnswersFromTheListingAndFalseWithoutOne) {
  runtime::Runtime runtime;
  runtime.start();
  UsageRecord record;
  record.blocking = runtime.blocking_executor();
  // No listing function is set yet, and the command must answer false rather than fail.
  auto without = screen_shared_command(record, {});
  EXPECT_EQ(ipc::answer_json(runtime_test::run_task(runtime.executor(), std::move(without))), "false");
  // Start 0x9 is later than stop 0x0, so the same command now answers true.
  record.capture_consent_listing = [] { return value("LastUsedTimeStart", "0x9") + value("LastUsedTimeStop", "0x0"); };
  auto with = screen_shared_command(record, {});
  EXPECT_EQ(ipc::answer_json(runtime_test::run_task(runtime.executor(), std::move(with))), "true");
  // The runtime is told to stop before the join, which waits for it to finish.
  runtime.stop();
  runtime.join();
}

}  // namespace
}  // namespace tamboa::usage
