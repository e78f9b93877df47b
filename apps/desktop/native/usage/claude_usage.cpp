/*
 * Turns Claude Code's rate-limit JSON into windows, and windows into the status-line text or a
 * usage snapshot. The JSON goes through claude_rate_limits, claude_windows and parse_claude_window
 * in that order, so a nested and a top-level layout are read alike. claude_refresh does the same
 * for the stored usage file, after looking whether the settings give the status line to another
 * command. Unreadable or broken input ends as none or as the unknown snapshot.
 */
#include "desktop/native/usage/claude_usage.hpp"

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/claude_settings.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/usage/usage_snapshot.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::usage {
namespace {

constexpr std::string_view usage_file = "claude-usage.json";
// The status-line input is at most 2 MiB; its rate limits are part of it.
constexpr std::size_t max_usage_bytes = 4u << 20;
constexpr std::size_t max_settings_bytes = 16u << 20;

// The pointer leads into the object, so it lasts as long as that object is alive and unchanged.
// Null also stands for a value that is no object, which lets callers look up without testing
// first.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> read_text(const std::filesystem::path& path, std::size_t limit) {
  auto read = platform::read_regular_file(path.string(), {.limit = limit, .follow_link = true});
  if (read.error != 0) return std::nullopt;
  return std::move(read.bytes);
}

// Another program's status line leaves no room for ours.
bool own_statusline_elsewhere() {
  const auto path = install::claude_settings_path();
  if (!path) return false;
  const auto text = read_text(*path, max_settings_bytes);
  if (!text) return false;
  // The last argument turns parse exceptions off; broken text comes back as a discarded value,
  // which must be tested before use.
  const auto settings = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (settings.is_discarded() || !settings.is_object()) return false;
  const auto found = settings.find("statusLine");
  if (found == settings.end()) return false;
  return !install::is_own_status_line(*found);
}

}  // namespace

std::optional<ClaudeWindow> parse_claude_window(const nlohmann::json* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  const auto* used = member(*value, "used_percentage");
  const auto* resets = member(*value, "resets_at");
  if (used == nullptr || resets == nullptr || !used->is_number() || !resets->is_number()) return std::nullopt;
  ClaudeWindow window;
  window.percentage = used->get<double>();
  // Whole numbers skip the detour through double, which would round many of those above 2^53. A
  // negative reset becomes 0, as the cast would otherwise wrap it to a huge time.
  if (resets->is_number_unsigned()) {
    window.reset_time = resets->get<std::uint64_t>();
  } else if (resets->is_number_integer()) {
    const auto n = resets->get<std::int64_t>();
    window.reset_time = n < 0 ? 0 : static_cast<std::uint64_t>(n);
  } else {
    window.reset_time = saturating_u64(resets->get<double>());
  }
  return window;
}

// Returns a reference into the argument, so the document must outlive the result. A rate_limits
// member that is null or not an object is still chosen and then gives no windows.
const nlohmann::json& claude_rate_limits(const nlohmann::json& document) {
  const auto* nested = member(document, "rate_limits");
  return nested != nullptr ? *nested : document;
}

ClaudeWindows claude_windows(const nlohmann::json& rate_limits) {
  return {parse_claude_window(member(rate_limits, "five_hour")), parse_claude_window(member(rate_limits, "seven_day"))};
}

std::string status_line_text(const std::optional<ClaudeWindow>& five_hour, const std::optional<ClaudeWindow>& seven_day) {
  std::string text = "Claude";
  if (five_hour) text += " 5h " + std::to_string(shown_percentage(five_hour->percentage)) + "%";
  if (five_hour && seven_day) text += " \u00B7";
  if (seven_day) text += " week " + std::to_string(shown_percentage(seven_day->percentage)) + "%";
  return text;
}

nlohmann::json claude_unknown() { return unknown_snapshot(claude_agent); }

std::optional<std::filesystem::path> claude_usage_path() {
  const auto folder = diag::config_dir();
  if (!folder) return std::nullopt;
  return *folder / usage_file;
}

nlohmann::json claude_refresh() {
  if (own_statusline_elsewhere()) return own_statusline_snapshot();
  const auto path = claude_usage_path();
  if (!path) return claude_unknown();
  const auto text = read_text(*path, max_usage_bytes);
  if (!text) return claude_unknown();
  const auto document = nlohmann::json::parse(*text, nullptr, false);
  if (document.is_discarded()) return claude_unknown();
  const auto windows = claude_windows(claude_rate_limits(document));
  std::vector<UsageWindow> list;
  // A window that did not parse is left out of the list; with neither, the empty list makes
  // usage_snapshot give the unknown form.
  if (windows.five_hour) {
    list.push_back({"5h", shown_percentage(windows.five_hour->percentage), windows.five_hour->reset_time});
  }
  if (windows.seven_day) {
    list.push_back({"week", shown_percentage(windows.seven_day->percentage), windows.seven_day->reset_time});
  }
  return usage_snapshot(claude_agent, list);
}

}  // namespace tamboa::usage
