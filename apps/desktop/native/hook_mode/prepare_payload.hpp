#pragma once
// The parsed payload made ready for the bridge: the event name from the
// hint, the tests that end a run early (events of one agent that reached
// another's hook), a custom agent's source, and the session id.
#include "adapters/agent_vocabulary.hpp"
#include "adapters/live/outcome.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::hook_mode {

struct Prepared {
  std::optional<live::Outcome> early_outcome;
  std::string session_id;
};

// A hint is usable trimmed, with 1 to 40 ASCII letters, digits, '-' or '_'.
std::optional<std::string> usable_hint(const std::optional<std::string>& hint);

std::string session_id(const nlohmann::json& payload);

Prepared prepare_payload(nlohmann::json& payload, CommandAgent agent, const std::optional<std::string>& hint,
                         const std::optional<std::string>& source, const std::vector<std::string>& ancestors);

}  // namespace tamboa::hook_mode
