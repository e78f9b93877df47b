/*
 * Compares each window in a snapshot with the chosen levels and returns the crossings not yet
 * reported for that window's reset time. The snapshot is read as loose JSON, where a missing or
 * mistyped member becomes an empty string or zero instead of throwing. The table of reported reset
 * times carries over from pass to pass and is read and written under its mutex.
 */
#include "desktop/native/usage/usage_warnings.hpp"

namespace tamboa::usage {
namespace {

std::string text_member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::int64_t signed_member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return 0;
  // Tested first because is_number_integer is true for unsigned values too; one above INT64_MAX
  // becomes 0 rather than turning negative.
  if (found->is_number_unsigned()) {
    const auto n = found->get<std::uint64_t>();
    return n <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(n) : 0;
  }
  return found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

std::uint64_t unsigned_member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer()) {
    // A number built from a signed C++ integer is stored as signed even when positive, so only
    // negative ones become 0.
    const auto n = found->get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
  }
  return 0;
}

}  // namespace

std::vector<UsageWarning> warning_pass(WarnedLevels& warned, const nlohmann::json& snapshot,
                                       std::span<const std::uint8_t> levels) {
  std::vector<UsageWarning> warnings;
  if (!snapshot.is_object()) return warnings;
  const auto windows = snapshot.find("windows");
  if (windows == snapshot.end() || !windows->is_array()) return warnings;
  std::lock_guard lock(warned.mutex);
  for (const auto& window : *windows) {
    if (!window.is_object()) continue;
    const std::string kind = text_member(window, "kind");
    const std::int64_t pct = signed_member(window, "pct");
    const std::uint64_t resets_at = unsigned_member(window, "resetsAt");
    for (const std::uint8_t level : levels) {
      // Each level has its own key: a "5h" window at 92 with levels 80 and 90 marks "codex-5h-80"
      // and "codex-5h-90" and gives two warnings.
      const std::string key = "codex-" + kind + "-" + std::to_string(level);
      if (resets_at == 0 || pct < level) continue;
      const auto seen = warned.last_reset.find(key);
      // Only an equal reset time silences the level; a different one warns again and replaces the
      // entry.
      if (seen != warned.last_reset.end() && seen->second == resets_at) continue;
      warned.last_reset[key] = resets_at;
      warnings.push_back({std::string(codex_agent), level, kind, pct, resets_at});
    }
  }
  return warnings;
}

}  // namespace tamboa::usage
