/*
 * Looks up fields in hook payloads whose key names differ from agent to agent. Nearly all readers
 * go through one chain: a member lookup that tolerates non-objects, a filter for strings that are
 * not blank, and a walk over an alias list from the header. The named readers on top add only the
 * alias list and the shaping, such as lower case, clipping or a display path. Session key and tool
 * input have fallbacks of their own, so they yield something usable for any payload.
 */
#include "adapters/live/payload_fields.hpp"

#include "adapters/live/text_shapers.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tamboa::live {
namespace {

// Takes a null pointer so that a lookup result can be passed straight in. Numbers, objects and
// other non-strings count as absent.
std::optional<std::string> non_blank(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string_view trimmed = text::trim(value->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Line ends at the close are cut first, then the remaining line feeds are counted plus one:
// "a\nb\n" gives 2, and a text of line ends alone gives 0.
std::size_t count_lines(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  if (s.empty()) return 0;
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) + 1;
}

}  // namespace

// The pointer refers into the given value, so it must not outlive that value or be used after the
// value changes.
const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> first_field(const Json& value, std::span<const std::string_view> keys) {
  for (const std::string_view key : keys) {
    // A blank value does not end the search: with "cwd" set to spaces and "workingDirectory" set
    // to "/a", the result is "/a".
    if (auto found = non_blank(member(value, key))) return found;
  }
  return std::nullopt;
}

std::optional<std::string> first_field(const Json& value,
                                       std::initializer_list<std::string_view> keys) {
  return first_field(value, std::span<const std::string_view>(keys.begin(), keys.size()));
}

std::optional<std::string> first_field(const Json& value, std::span<const FieldPath> paths) {
  for (const FieldPath& path : paths) {
    // An empty parent means the key sits in the value itself. A missing parent skips only this
    // path, and a parent that is not an object yields no member, so later paths still get their
    // turn.
    const Json* holder = path.parent.empty() ? &value : member(value, path.parent);
    if (holder == nullptr) continue;
    if (auto found = non_blank(member(*holder, path.key))) return found;
  }
  return std::nullopt;
}

std::string event_name(const Json& payload) {
  return text::ascii_lower(first_field(payload, keys::event_name).value_or(""));
}

std::string tool_name(const Json& payload) {
  return first_field(payload, keys::tool_name).value_or("");
}

std::string notification_type(const Json& payload) {
  return text::ascii_lower(first_field(payload, keys::notification_type).value_or(""));
}

std::string project(const Json& payload) {
  return project_name(first_field(payload, keys::working_folder).value_or(""));
}

std::string prompt_text(const Json& payload) {
  return one_line(first_field(payload, keys::prompt).value_or(""), 120);
}

std::optional<std::string> model_name(const Json& payload) {
  std::string model = one_line(first_field(payload, keys::model).value_or(""), 40);
  // Absence is reported as none rather than as empty text, which lets the event builder tell when
  // to ask the agent's files.
  if (model.empty()) return std::nullopt;
  return model;
}

std::string command_text(const Json& input) {
  return one_line(first_field(input, keys::command).value_or(""), 60);
}

std::string file_text(const Json& input) {
  return display_path(first_field(input, keys::file).value_or(""));
}

std::string pattern_text(const Json& input) {
  return display_path(first_field(input, keys::pattern).value_or(""));
}

std::optional<std::string> tool_use_id(const Json& payload) {
  return first_field(payload, keys::tool_use_id);
}

std::optional<std::string> transcript_path(const Json& payload) {
  return first_field(payload, keys::transcript);
}

std::optional<std::string> artifact_folder(const Json& payload) {
  return first_field(payload, keys::artifact_folder);
}

std::string elicitation_mode(const Json& payload) {
  return text::ascii_lower(first_field(payload, keys::elicitation_mode).value_or(""));
}

std::string session_key(std::string_view agent_key, const Json& payload) {
  if (const auto id = first_field(payload, keys::session_id)) {
    return text::valid_utf8(text::clip_chars(*id, 80));
  }
  const std::string name = project(payload);
  // Without a session id, the sessions of one agent in the same project share a key such as
  // "grok:demo", and therefore one row.
  if (!name.empty()) return std::string(agent_key) + ":" + name;
  return std::string(agent_key);
}

const Json& tool_input(const Json& payload) {
  for (const std::string_view key : keys::tool_input) {
    const Json* value = member(payload, key);
    // A key that holds something other than an object is passed over, so a text under "input" does
    // not hide an object under "tool_info". The result refers into the payload, or is the payload,
    // and lives only as long as it does.
    if (value != nullptr && value->is_object()) return *value;
  }
  return payload;
}

EditLineCounts edit_line_counts(const Json& input) {
  // New text comes first to match the field order of the struct. An edit that carries only
  // "content" gives its line count as new and 0 as old.
  return {count_lines(first_field(input, keys::new_text).value_or("")),
          count_lines(first_field(input, keys::old_text).value_or(""))};
}

bool has_cursor_version(const Json& payload) {
  // Presence alone decides, so even a null value marks the payload.
  return member(payload, "cursor_version") != nullptr || member(payload, "cursorVersion") != nullptr;
}

bool claude_camel_event(CommandAgent agent, const Json& payload) {
  // Only the camelCase key is looked at, and it must hold text: an empty or non-string value does
  // not count.
  return agent == CommandAgent::claude && non_blank(member(payload, "hookEventName")).has_value();
}

std::optional<SessionState> result_state(const Json& payload) {
  struct Row {
    std::string_view value;
    SessionState state;
  };
  static constexpr Row rows[] = {
      {"error", SessionState::error}, {"completed", SessionState::done}, {"aborted", SessionState::stopped}};
  const Json* value = member(payload, "status");
  // The reason is read only when the status key is missing. A status with an unlisted word gives
  // none, even beside a reason of "error".
  if (value == nullptr) value = member(payload, "reason");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& word = value->get_ref<const std::string&>();
  for (const Row& row : rows) {
    // The comparison is exact, with no trimming or change of case, so "Error" matches no row.
    if (word == row.value) return row.state;
  }
  return std::nullopt;
}

}  // namespace tamboa::live
