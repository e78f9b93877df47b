#pragma once
// What the Claude route reads out of a Claude Code hook input for the event
// model and the approval checks.
#include <string>

#include "platform/json_text.hpp"
#include "adapters/live/claude_hook_input.hpp"

namespace tamboa::server {

// Exactly hook_event_name, session_id, cwd, tool_name, tool_input,
// notification_type and permission_mode, each the input's value or null.
json_text::Json claude_input_json(const live::ClaudeHookInput& input);

// The first non-empty text of tool_input's command, file_path, filePath,
// path, target_file or targetFile; empty when there is none.
std::string payload_target(const live::ClaudeHookInput& input);

}  // namespace tamboa::server
