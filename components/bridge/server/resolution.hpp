#pragma once
// What a waiting request's reply slot delivers to the route that waits.
#include "platform/json_text.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// Holds JSON values, so the whole type is needed here.
#include <nlohmann/json.hpp>

namespace tamboa {

namespace resolution {
struct Allow {};
// Carries the entry's permission suggestions, so the route can answer with
// the session rules they hold.
struct AllowSession {
  std::vector<json_text::Json> suggestions;
};
struct Deny {
  std::optional<std::string> message;
};
struct Answer {
  std::string question;
  std::string answer;
  std::vector<std::string> answers;
  json_text::Json tool_input;
};
// The hook went away, the card wait ran out, or the agent's turn ended.
struct Released {
  // The agent's turn ended: its session is finished, so no "waiting" cue.
  bool turn_ended = false;
};
// The page is gone and every waiting request was handed back; also what a
// slot that closes without a value means.
struct Cancelled {};
}  // namespace resolution

using Resolution = std::variant<resolution::Allow, resolution::AllowSession, resolution::Deny,
                                resolution::Answer, resolution::Released, resolution::Cancelled>;

}  // namespace tamboa
