#pragma once
// The rows the decision command adds when the user answers a request with
// "always allow": a folder rule, or a rule for the one command.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/native/settings/always_allowed.hpp"

namespace tamboa::always_allowed {

struct RuleRequest {
  std::string_view agent;    // the session's agent, any key or alias
  std::string_view project;  // the request's folder: the one to allow, or where a command rule holds
  std::string_view text;     // the request's command or tool text, as the card shows it
  std::string_view home{};   // the user's home folder, never granted whole
  std::string_view digest{};  // SHA-256 of the whole request text; no command rule without it
};

// Whether a folder may be allowed whole: absolute ("/x", "C:\x", or a
// share "\\host\share\x"), without "." or ".." parts, not a root or a
// bare share, and not the home folder. Anything wider would grant the
// agent the disk or the whole profile for good.
bool is_grantable_folder(std::string_view folder, std::string_view home);

// Seconds since 1970-01-01 UTC; 0 when the clock reads earlier.
std::uint64_t unix_now();

// "Mar 7": the UTC day of `now`; empty for 0.
std::string added_at_text(std::uint64_t now);

// Eight random lower-case hexadecimal digits that no rule of the list has.
std::string new_rule_id(const std::vector<AlwaysAllowed>& rules);

// The request text as a command pattern: control characters removed, at
// most 80 characters and at most 80 bytes (whole characters only), white
// space trimmed, trailing "?" removed, trimmed again. May be empty.
std::string command_pattern(std::string_view text);

// The row to append, or none: the agent is not recognised, the same rule is
// on the list already, or nothing of the text remains. A folder that is
// empty, longer than 1024 characters, holds a control character or is not
// grantable gives a command rule instead: one that holds for the whole
// request text (its digest) in that folder only, so none is made without a
// digest or for a folder too long to store.
std::optional<AlwaysAllowed> make_rule(const std::vector<AlwaysAllowed>& rules, const RuleRequest& request,
                                       std::uint64_t now);

enum class AddOutcome { added, not_added, failed };

// make_rule and the append as one change under the file's lock.
AddOutcome add_rule(const std::filesystem::path& folder, const RuleRequest& request, std::uint64_t now);

}  // namespace tamboa::always_allowed
