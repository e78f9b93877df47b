#pragma once
// The one guided self-test in progress: made by selftest_begin, held in
// AppState's self-test slot until selftest_finish, lost when the program
// ends (its test folder then stays on disk).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamboa::selftest {

struct SelftestRun {
  // Milliseconds from the agent's first hook call to its card.
  std::optional<std::uint64_t> card_ms;
  std::filesystem::path folder;
  // The agent's configuration file and Cline's command-line plugin; none
  // when the kind has none or its place cannot be worked out.
  std::optional<std::filesystem::path> config_path;
  std::optional<std::filesystem::path> plugin_path;
  std::string agent;      // the argument as the page gave it
  std::string agent_key;  // the hook word the bridge logs for it
  std::string version = "unknown";
  std::vector<std::string> log;  // distinct hook lines, first seen first
  // The files' bytes at the begin; none when the file did not exist.
  std::optional<std::string> config_before;
  std::optional<std::string> plugin_before;
  std::uint64_t baseline_seq = 0;
  bool deny_armed = false;
  bool question_ok = false;
  bool question_failed = false;
  bool paused = false;
  bool ran_before_card = false;
  std::optional<bool> jump;
  std::optional<bool> display;
  std::optional<bool> failsafe;
  // The window whose page began the test: only it may put the agent's
  // files back.
  std::string window;
};

}  // namespace tamboa::selftest
