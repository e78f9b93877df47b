#pragma once
// Claude Code's rate limits: what its status-line input holds, the text the
// status line shows, and the refresh that turns claude-usage.json (written
// by the status-line mode) into Claude Code's snapshot.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tamboa::usage {

struct ClaudeWindow {
  double percentage = 0;
  std::uint64_t reset_time = 0;
  bool operator==(const ClaudeWindow&) const = default;
};

// A window only when the value is an object whose "used_percentage" and
// "resets_at" are both numbers; no other member is read.
std::optional<ClaudeWindow> parse_claude_window(const nlohmann::json* value);

// The member "rate_limits" of an object that has it, else the document.
const nlohmann::json& claude_rate_limits(const nlohmann::json& document);

struct ClaudeWindows {
  std::optional<ClaudeWindow> five_hour;
  std::optional<ClaudeWindow> seven_day;
  bool any() const { return five_hour || seven_day; }
};
// "five_hour" and "seven_day" of the rate-limits object; none of either
// when it is not an object.
ClaudeWindows claude_windows(const nlohmann::json& rate_limits);

// "Claude 5h 42% · week 7%", "Claude 5h 42%", "Claude week 7%" or "Claude".
std::string status_line_text(const std::optional<ClaudeWindow>& five_hour, const std::optional<ClaudeWindow>& seven_day);

// {"agent":"claude-code","unknown":true}
nlohmann::json claude_unknown();

// claude-usage.json in the configuration folder; none without a folder.
std::optional<std::filesystem::path> claude_usage_path();

// Blocking; never fails. The own-statusline form when Claude Code's
// settings name another status-line command; else the windows of
// claude-usage.json, five-hour first, or the unknown form.
nlohmann::json claude_refresh();

}  // namespace tamboa::usage
