#pragma once
// What the approval settings and safety guards decide before a card is
// shown: does a request hit an enabled guard, may the agent's mode run it
// without asking, does one of the user's always-allowed rules cover it.
// Pure functions over a policy value; BridgeState keeps the value behind
// its lock and calls these while holding it.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/command/guard_label.hpp"

namespace tamboa::server {

// Unset means "use the default mode".
enum class PolicyMode : std::uint8_t { ask = 0, smart = 1, full = 2, unset = 3 };

inline constexpr std::size_t slot_count = 5;  // claude, codex, cursor, gemini, copilot

struct ApprovalPolicy {
  std::map<std::string, PolicyMode> agent_modes;  // by agent mode key
  std::array<PolicyMode, slot_count> slots{PolicyMode::unset, PolicyMode::unset, PolicyMode::unset,
                                           PolicyMode::unset, PolicyMode::unset};
  PolicyMode default_mode = PolicyMode::ask;  // never unset
  command::GuardSwitches guards{true, true, true, false, false};
};

// The approval fields of the settings document, as the desktop passes them.
struct ApprovalSettings {
  std::string mode;
  std::vector<bool> safety;
  std::vector<std::string> agent_modes;           // by slot
  std::map<std::string, std::string> agent_mode_map;  // ordered by key bytes
};

// The whole new policy; the caller swaps it in under one lock, so no
// request ever sees half of it.
ApprovalPolicy policy_from_settings(const ApprovalSettings& settings);

bool guard_hit(const ApprovalPolicy& policy, std::string_view tool_name, std::string_view target,
               std::optional<std::string_view> project);

// The agent (as the request names it) may run this call without asking.
bool approval_allows(const ApprovalPolicy& policy, std::string_view agent, std::string_view tool_name,
                     std::string_view target, std::optional<std::string_view> project);

// SHA-256 of a request's whole text (its card title with nothing cut) as
// a command rule stores it; empty when no digest can be made.
std::string command_rule_digest(std::string_view whole_text);

// "always-rule-folder", "always-rule", or none. Reads always-allowed.json
// in `config_dir` on every call; any fault in the file means no rule.
// `whole_text` is the request's card title with nothing cut: a command
// rule with a digest holds for exactly that text in its own folder; one
// without (older files) only for a text of at most 80 characters, its
// pattern, anywhere.
std::optional<std::string_view> always_rule_match(const std::string& config_dir, std::string_view agent_id,
                                                  std::string_view whole_text, std::string_view project);

}  // namespace tamboa::server
