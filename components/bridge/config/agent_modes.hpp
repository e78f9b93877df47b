#pragma once
// approvals.json: what happens to requests while the Dorvel window is closed,
// and which agents the user chose to run automatically. Read leniently, so a
// hand-edited or older file never stops the bridge.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "bridge/config/error.hpp"

namespace tamboa::config {

inline constexpr std::string_view agent_modes_file = "approvals.json";

enum class WhenClosed : std::uint8_t { prompt, allow };

struct AgentModes {
  WhenClosed when_closed = WhenClosed::prompt;
  std::vector<CommandAgent> auto_run;  // in order, no repeats, never `other`
  bool operator==(const AgentModes&) const = default;
};

// The modes of approvals.json in the folder; the default when it cannot be read.
AgentModes load_agent_modes(const std::filesystem::path& folder);

// Creates the folder when needed and writes approvals.json in it.
[[nodiscard]] Status save_agent_modes(const std::filesystem::path& folder,
                                      const AgentModes& modes);

}  // namespace tamboa::config

namespace tamboa::command {

// Never fails: what does not read gives the default or is skipped.
config::AgentModes migrate_agent_modes(std::string_view bytes);

// One compact line, "autoRun" then "whenClosed".
std::string agent_modes_json(const config::AgentModes& modes);

}  // namespace tamboa::command
