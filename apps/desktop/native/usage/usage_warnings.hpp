#pragma once
// The usage warnings for Codex's windows: each window kind and level warns
// once per reset time. The table lives in memory only, so a restart warns
// again for a window already past a level.
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/native/usage/usage_snapshot.hpp"

namespace tamboa::usage {

// "codex-<kind>-<level>" to the resetsAt it last warned for; entries are
// overwritten, never removed.
struct WarnedLevels {
  std::mutex mutex;  // held for one pass
  std::map<std::string, std::uint64_t> last_reset;
};

// The warnings a Codex snapshot raises at these levels, in window order
// and then level order; each one is marked in the table. A window without
// a reset time never warns; pct equal to the level does.
std::vector<UsageWarning> warning_pass(WarnedLevels& warned, const nlohmann::json& snapshot,
                                       std::span<const std::uint8_t> levels);

}  // namespace tamboa::usage
