#pragma once
// The installed Claude Code's version, read once per process from
// `claude --version` (found in PATH's absolute folders only), and the
// version from which Claude Code gets the quoted hook command.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::install {

struct ClaudeVersionOptions {
  std::chrono::milliseconds limit{10000};  // how long `claude --version` may take
};

// Asks once; every later call (and every caller waiting on the first)
// gets the kept answer.
class ClaudeVersionProbe {
 public:
  explicit ClaudeVersionProbe(ClaudeVersionOptions options = {}) : options_(options) {}
  std::optional<std::string> version();

 private:
  ClaudeVersionOptions options_;
  std::once_flag once_;
  std::optional<std::string> answer_;
};

// Standard output trimmed (invalid UTF-8 replaced), or none when claude is
// not on PATH, cannot start, exits other than 0 or overruns the limit.
std::optional<std::string> read_claude_version(const ClaudeVersionOptions& options = {});

// The process-wide probe.
std::optional<std::string> claude_version();

// Version 2.1.139 or later: major and minor read whole (one leading "+"
// allowed, anything else 0), patch from its leading digits.
bool takes_quoted_claude_form(std::string_view version);

}  // namespace tamboa::install
