#pragma once
// The trail a hook run leaves: the closing lines in hooks.log and the two
// trace files that TAM_BOA_HOOK_PAYLOAD_LOG and TAM_BOA_HOOK_LOG switch on.
#include "adapters/agent_vocabulary.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace tamboa::hook_mode {

// How an outcome text shows in the outcome line: a word and a code part.
struct OutcomeLog {
  std::string_view word;
  std::string_view code;  // empty, or " code=..."
};
OutcomeLog outcome_log(std::string_view outcome);

// The word the payload's status / reason / stopReason / stop_reason gives.
std::string_view stop_reason(const nlohmann::json& payload);

// The trace line body, without its final line feed; line breaks inside
// the fields are escaped so one run stays one line.
std::string payload_log_line(std::string_view agent_id, const nlohmann::json& payload);

void payload_log(CommandAgent agent, const nlohmann::json& payload);
void invocation_log(CommandAgent agent, std::uint64_t unix_ms);

}  // namespace tamboa::hook_mode
