#pragma once
// Whether a Claude permission request is covered by a rule the user made
// with allow-for-this-session.
#include <vector>

#include "adapters/live/permission_summary.hpp"
#include "bridge/server/pending.hpp"

namespace tamboa::server {

// A rule of the request's session and tool (Bash and PowerShell count as
// one) whose content covers the command: for a shell, every segment of a
// compound command must match; one that cannot be split must equal the
// rule exactly.
bool session_rule_allows(const std::vector<SessionRule>& rules, const live::PermissionSummary& summary);

}  // namespace tamboa::server
