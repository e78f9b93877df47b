#pragma once
// One agent's rate-limit state as the Dorvel page receives it, and the
// warning the usage loop raises. Built as generic JSON objects, whose keys
// the writer puts in ascending byte order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tamboa::usage {

inline constexpr std::string_view codex_agent = "codex";
inline constexpr std::string_view claude_agent = "claude-code";

struct UsageWindow {
  std::string kind;  // "5h" or "week"
  std::int64_t pct = 0;
  std::uint64_t resets_at = 0;
  bool operator==(const UsageWindow&) const = default;
};

struct UsageWarning {
  std::string agent;
  std::uint64_t at = 0;
  std::string kind;
  std::int64_t pct = 0;
  std::uint64_t resets_at = 0;
  bool operator==(const UsageWarning&) const = default;
};

// The known form; with no window the unknown form, so no snapshot ever
// carries an empty list.
nlohmann::json usage_snapshot(std::string_view agent, const std::vector<UsageWindow>& windows);
// {"agent":…,"unknown":true}
nlohmann::json unknown_snapshot(std::string_view agent);
// Claude Code's settings hold a status line of the user's own.
nlohmann::json own_statusline_snapshot();

nlohmann::json warning_json(const UsageWarning& warning);

// A percentage rounded half away from zero and held to 0..100; NaN is 0.
std::int64_t shown_percentage(double percent);

// Truncated toward zero; negative and NaN give 0, 2^64 or more the largest.
std::uint64_t saturating_u64(double value);

}  // namespace tamboa::usage
