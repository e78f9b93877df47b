#pragma once
// Card title and detail of a Claude permission request, and the texts the
// per-session rules are matched against.
#include "platform/json_text.hpp"
#include "adapters/live/claude_hook_input.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Holds JSON values, so the whole type is needed here.
#include <nlohmann/json.hpp>

namespace tamboa::live {

struct PermissionSummary {
  std::string session;
  std::string tool;
  // Bash/PowerShell: the command; Edit/Write/NotebookEdit: the file path;
  // any other tool: its name.
  std::string command;
  std::vector<json_text::Json> suggestions;
  std::string title;
  std::string detail;
  // The title with its command not cut: what an always-allow rule for this
  // call holds for.
  std::string whole_title;
  bool operator==(const PermissionSummary&) const = default;
};

// The session id of a request that names none.
std::string_view unknown_session();

// At most 80 characters: a longer text becomes its first 79 and "…".
std::string clip80_ellipsis(std::string_view text);

// None unless the input is a "PermissionRequest" event.
std::optional<PermissionSummary> classify_permission_request(const ClaudeHookInput& input);

}  // namespace tamboa::live
