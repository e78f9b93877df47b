/*
 * Copies the parsed hook input into one flat JSON object and picks the text a tool acts on out of
 * its tool input, in a fixed order of keys.
 */
#include "bridge/server/claude_payload.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::server {
namespace {

using json_text::Json;

Json text_or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

Json claude_input_json(const live::ClaudeHookInput& input) {
  Json payload = Json::object();
  payload["hook_event_name"] = text_or_null(input.hook_event_name);
  payload["session_id"] = text_or_null(input.session_id);
  payload["cwd"] = text_or_null(input.cwd);
  payload["tool_name"] = text_or_null(input.tool_name);
  // The tool input goes over whole, whatever its JSON type; payload_target is stricter and reads
  // objects only.
  payload["tool_input"] = input.tool_input ? *input.tool_input : Json(nullptr);
  payload["notification_type"] = text_or_null(input.notification_type);
  payload["permission_mode"] = text_or_null(input.permission_mode);
  return payload;
}

std::string payload_target(const live::ClaudeHookInput& input) {
  if (!input.tool_input || !input.tool_input->is_object()) return {};
  // The first usable key wins: {"command": "", "path": "a.txt"} gives "a.txt", since an empty or
  // non-string value is passed over.
  for (const char* key : {"command", "file_path", "filePath", "path", "target_file", "targetFile"}) {
    const auto it = input.tool_input->find(key);
    if (it != input.tool_input->end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return it->get<std::string>();
    }
  }
  return {};
}

}  // namespace tamboa::server
