/*
 * Turns usage windows and warnings into the JSON objects sent to the page, and brings
 * floating-point figures into the integer ranges those objects use. A snapshot without windows
 * falls back to the unknown form, which carries a flag in place of a list.
 */
#include "desktop/native/usage/usage_snapshot.hpp"

#include <cmath>
#include <limits>

namespace tamboa::usage {

nlohmann::json usage_snapshot(std::string_view agent, const std::vector<UsageWindow>& windows) {
  if (windows.empty()) return unknown_snapshot(agent);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& w : windows) list.push_back({{"kind", w.kind}, {"pct", w.pct}, {"resetsAt", w.resets_at}});
  return {{"agent", std::string(agent)}, {"windows", std::move(list)}};
}

nlohmann::json unknown_snapshot(std::string_view agent) {
  return {{"agent", std::string(agent)}, {"unknown", true}};
}

nlohmann::json own_statusline_snapshot() {
  return {{"agent", std::string(claude_agent)}, {"claudeUsage", "own-statusline"}, {"unknown", true}};
}

nlohmann::json warning_json(const UsageWarning& warning) {
  return {{"agent", warning.agent},
          {"at", warning.at},
          {"kind", warning.kind},
          {"pct", warning.pct},
          {"resetsAt", warning.resets_at}};
}

std::int64_t shown_percentage(double percent) {
  // NaN compares false with both bounds below and would reach the cast, which is undefined for it.
  // Otherwise 99.5 gives 100, 0.4 gives 0 and 130 gives 100.
  if (std::isnan(percent)) return 0;
  const double rounded = std::round(percent);  // halves away from zero
  if (rounded <= 0) return 0;
  if (rounded >= 100) return 100;
  return static_cast<std::int64_t>(rounded);
}

std::uint64_t saturating_u64(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  // 2^64 is exact as a double; anything from there up saturates.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  // The value now lies above 0 and below 2^64, so the cast is defined: 12.9 gives 12.
  return static_cast<std::uint64_t>(value);
}

}  // namespace tamboa::usage
