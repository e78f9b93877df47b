#pragma once
// The typed reading of a Claude-style hook input. Every field may be
// missing; null counts as missing and unknown keys are ignored.
#include "platform/json_text.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Holds JSON values, so the whole type is needed here.
#include <nlohmann/json.hpp>

namespace tamboa::live {

struct ClaudeHookInput {
  std::optional<std::string> hook_event_name;
  std::optional<std::string> session_id;
  std::optional<std::string> cwd;
  std::optional<std::string> tool_name;
  std::optional<json_text::Json> tool_input;
  std::optional<std::vector<json_text::Json>> permission_suggestions;
  std::optional<std::string> notification_type;
  std::optional<std::string> tool_use_id;
  std::optional<std::string> permission_mode;  // also sent as `permissionMode`

  bool operator==(const ClaudeHookInput&) const = default;
};

// None when the body is not JSON, has text after the value, names a field
// twice (the two spellings of the permission mode count as one field), gives
// a field a value of the wrong type, is an array longer than the fields, or
// nests deeper than 128 levels.
std::optional<ClaudeHookInput> read_claude_hook_input(std::string_view body);

// The same reading of a value already parsed, where repeated keys can no
// longer be seen.
std::optional<ClaudeHookInput> claude_hook_input_from(const json_text::Json& value);

}  // namespace tamboa::live
