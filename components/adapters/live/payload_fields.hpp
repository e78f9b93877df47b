#pragma once
// Reading hook payloads of every agent's shape. Each field has an ordered
// list of aliases; the first one holding a string that is not blank wins and
// comes back trimmed. A payload that is not an object has no fields, and no
// reader here throws or fails.
#include "adapters/agent_vocabulary.hpp"
#include "platform/json_text.hpp"
#include "adapters/live/session_state.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamboa::live {

using Json = json_text::Json;

// A key on the top level (empty `parent`) or inside the object under `parent`.
struct FieldPath {
  std::string_view parent;
  std::string_view key;
};

namespace keys {
using std::string_view_literals::operator""sv;
inline constexpr std::array event_name{"hook_event_name"sv, "hookEventName"sv,
                                       "agent_action_name"sv, "hookName"sv};
inline constexpr std::array tool_name{
    FieldPath{"", "tool_name"},        FieldPath{"", "toolName"},
    FieldPath{"toolCall", "name"},     FieldPath{"preToolUse", "tool"},
    FieldPath{"preToolUse", "toolName"}, FieldPath{"postToolUse", "tool"},
    FieldPath{"postToolUse", "toolName"}};
inline constexpr std::array notification_type{"notification_type"sv, "notificationType"sv};
inline constexpr std::array working_folder{"cwd"sv, "working_directory"sv, "workingDirectory"sv};
inline constexpr std::array prompt{FieldPath{"", "prompt"}, FieldPath{"", "user_prompt"},
                                   FieldPath{"", "userPrompt"}, FieldPath{"", "message"},
                                   FieldPath{"tool_info", "user_prompt"}};
inline constexpr std::array model{"model"sv, "model_name"sv, "modelName"sv};
inline constexpr std::array command{"command"sv, "CommandLine"sv, "command_line"sv};
inline constexpr std::array file{"file_path"sv, "filePath"sv, "path"sv};
inline constexpr std::array pattern{"pattern"sv, "glob"sv};
inline constexpr std::array base_name_file{"file_path"sv, "path"sv, "filePath"sv, "target_file"sv};
inline constexpr std::array old_text{"old_string"sv, "old_text"sv, "oldText"sv, "old"sv};
inline constexpr std::array new_text{"new_string"sv, "new_text"sv, "newText"sv,
                                     "new"sv,        "content"sv,  "contents"sv};
inline constexpr std::array plan{"plan"sv};
inline constexpr std::array question{"question"sv, "title"sv, "header"sv};
inline constexpr std::array tool_use_id{"tool_use_id"sv, "toolUseId"sv, "tool_call_id"sv,
                                        "toolCallId"sv};
inline constexpr std::array transcript{"transcriptPath"sv, "transcript_path"sv};
inline constexpr std::array artifact_folder{"artifactDirectoryPath"sv, "artifact_directory_path"sv};
inline constexpr std::array elicitation_mode{"mode"sv};
inline constexpr std::array session_id{"session_id"sv,      "sessionId"sv,      "sessionID"sv,
                                       "conversation_id"sv, "conversationId"sv, "thread_id"sv,
                                       "threadId"sv,        "trajectory_id"sv,  "taskId"sv,
                                       "task_id"sv};
inline constexpr std::array tool_input{"tool_input"sv, "toolInput"sv, "toolArgs"sv, "input"sv,
                                       "tool_info"sv};
}  // namespace keys

// The member `key` of an object; null for anything else.
const Json* member(const Json& value, std::string_view key);

// Keys are tried in list order, never in the payload's order.
std::optional<std::string> first_field(const Json& value, std::span<const std::string_view> keys);
std::optional<std::string> first_field(const Json& value, std::initializer_list<std::string_view> keys);
std::optional<std::string> first_field(const Json& value, std::span<const FieldPath> paths);

// Lower-cased; empty when absent.
std::string event_name(const Json& payload);
// As sent; empty when absent.
std::string tool_name(const Json& payload);
// Lower-cased; empty when absent.
std::string notification_type(const Json& payload);
// Project name of the working folder; empty when none.
std::string project(const Json& payload);
// One line of at most 120 characters; empty when none.
std::string prompt_text(const Json& payload);
// One line of at most 40 characters; none when empty.
std::optional<std::string> model_name(const Json& payload);
// Read from a tool input object: one line of at most 60 characters.
std::string command_text(const Json& input);
// Read from a tool input object: display paths of at most 60 characters.
std::string file_text(const Json& input);
std::string pattern_text(const Json& input);
std::optional<std::string> tool_use_id(const Json& payload);
std::optional<std::string> transcript_path(const Json& payload);
std::optional<std::string> artifact_folder(const Json& payload);
// Lower-cased; empty when absent.
std::string elicitation_mode(const Json& payload);

// The id of a session row: the payload's session id (80 characters at most),
// else "{agent}:{project}", else the agent key.
std::string session_key(std::string_view agent_key, const Json& payload);

// The first of the tool input keys holding an object, else the payload.
const Json& tool_input(const Json& payload);

struct EditLineCounts {
  std::size_t new_lines = 0;
  std::size_t old_lines = 0;
};
// Line counts of an edit's new and old texts; trailing line ends don't count.
EditLineCounts edit_line_counts(const Json& input);

// Marks a payload that Cursor sent, whatever the value.
bool has_cursor_version(const Json& payload);

// Claude's payloads with the camelCase event key.
bool claude_camel_event(CommandAgent agent, const Json& payload);

// Error, done or stopped from a tool result's `status` (or `reason` when
// there is no status); none otherwise.
std::optional<SessionState> result_state(const Json& payload);

}  // namespace tamboa::live
