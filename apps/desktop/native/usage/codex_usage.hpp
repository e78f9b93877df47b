#pragma once
// Codex's rate limits, read from the session log it wrote last below
// <home>/.codex/sessions. A process-wide cache keeps an unchanged log from
// being read again and lets the walk skip what was not written since.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tamboa::usage {

struct CodexWindow {
  double used_percent = 0;
  std::uint64_t window_minutes = 0;
  std::uint64_t resets_at = 0;
  bool operator==(const CodexWindow&) const = default;
};

// Empty limits have neither window.
struct CodexLimits {
  std::optional<CodexWindow> primary;
  std::optional<CodexWindow> secondary;
  bool operator==(const CodexLimits&) const = default;
};

// One window object ("primary" or "secondary"); complete or none. A
// "resets_in_seconds" counts from the line's own time, so the same line
// always gives the same reset.
std::optional<CodexWindow> parse_codex_window(const nlohmann::json* value, std::optional<std::uint64_t> line_time);

// The last line of the log that carries "rate_limits" (top level, else in
// "payload") decides, also when it holds no window.
CodexLimits codex_limits_from_text(std::string_view text);

// A whole log, plain or packed in raw Zstandard blocks; empty limits when
// it cannot be read or is not UTF-8.
CodexLimits read_codex_log(const std::filesystem::path& path);

// {"agent":"codex","windows":[…]} or the unknown form.
nlohmann::json codex_snapshot(const CodexLimits& limits);

// File times here are nanoseconds since the Unix epoch, compared as signed
// 64-bit numbers.
struct CodexCache {
  std::mutex mutex;  // held only while copying in or out
  std::optional<std::filesystem::path> path;
  std::optional<std::int64_t> path_time;
  std::optional<std::int64_t> scan_time;
  CodexLimits limits;
  bool filled = false;
};

// USERPROFILE, else HOME, joined with .codex/sessions; relative when the
// variable in use is empty or neither exists.
std::filesystem::path codex_sessions_folder();

// Finds the newest session log, reads it when it changed, updates the
// cache. Never fails. Links below the folder are never followed.
CodexLimits codex_scan(CodexCache& cache, const std::filesystem::path& sessions);
CodexLimits codex_scan(CodexCache& cache);

}  // namespace tamboa::usage
