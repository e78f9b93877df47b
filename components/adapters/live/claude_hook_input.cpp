/*
 * Turns a JSON body, or a value already parsed, into typed fields or nothing. The body is parsed
 * under a callback that notes repeated top-level keys, and the result goes on to
 * claude_hook_input_from. That function checks the nesting first, then fills fields by name from
 * an object or by position from an array, both through set_field. The field_keys table serves both
 * forms, so the order of its rows is part of the input format.
 */
#include "adapters/live/claude_hook_input.hpp"

#include "platform/json_text.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace tamboa::live {
namespace {

using Json = json_text::Json;

enum class Field : std::uint8_t {
  hook_event_name, session_id, cwd, tool_name, tool_input, permission_suggestions,
  notification_type, tool_use_id, permission_mode,
};
// The longest array accepted. It has to match the number of Field values, and field_keys has one
// row more for the second spelling, which positions must not reach.
constexpr std::size_t field_count = 9;

struct FieldKey {
  std::string_view key;
  Field field;
};
// Array bodies are read in this order; the last row is the second spelling.
constexpr FieldKey field_keys[] = {
    {"hook_event_name", Field::hook_event_name},
    {"session_id", Field::session_id},
    {"cwd", Field::cwd},
    {"tool_name", Field::tool_name},
    {"tool_input", Field::tool_input},
    {"permission_suggestions", Field::permission_suggestions},
    {"notification_type", Field::notification_type},
    {"tool_use_id", Field::tool_use_id},
    {"permission_mode", Field::permission_mode},
    {"permissionMode", Field::permission_mode},
};

const FieldKey* find_key(std::string_view key) {
  for (const FieldKey& row : field_keys) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// False means a wrong type and makes the caller refuse the whole input; null succeeds and leaves
// the field unset.
bool read_text(const Json& value, std::optional<std::string>& out) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  out = value.get_ref<const std::string&>();
  return true;
}

bool set_field(ClaudeHookInput& input, Field field, const Json& value) {
  switch (field) {
    case Field::hook_event_name: return read_text(value, input.hook_event_name);
    case Field::session_id: return read_text(value, input.session_id);
    case Field::cwd: return read_text(value, input.cwd);
    case Field::tool_name: return read_text(value, input.tool_name);
    case Field::tool_input:
      // Kept whatever its JSON type, so code that uses it has to check the shape itself.
      if (!value.is_null()) input.tool_input = value;
      return true;
    case Field::permission_suggestions:
      if (value.is_null()) return true;
      if (!value.is_array()) return false;
      // An empty array gives a present but empty vector, which differs from a missing field.
      input.permission_suggestions.emplace(value.begin(), value.end());
      return true;
    case Field::notification_type: return read_text(value, input.notification_type);
    case Field::tool_use_id: return read_text(value, input.tool_use_id);
    case Field::permission_mode: return read_text(value, input.permission_mode);
  }
  return false;
}

// Parses while watching the top-level keys, since the parsed object keeps
// only one value per key.
std::optional<Json> parse_watching_keys(std::string_view body, bool& refused) {
  // The parser takes a NUL byte for the end of the text.
  if (body.find('\0') != std::string_view::npos) return std::nullopt;
  std::set<Field> seen;
  const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 holds the keys of the outermost object; a `cwd` inside tool_input lies deeper and
    // does not count as a repeat.
    if (depth == 1 && event == Json::parse_event_t::key && parsed.is_string()) {
      if (const FieldKey* row = find_key(parsed.get_ref<const std::string&>())) {
        if (!seen.insert(row->field).second) refused = true;
      }
    }
    // True keeps the parsed element, so the callback observes without filtering.
    return true;
  };
  try {
    return Json::parse(body, watch);
  } catch (const Json::exception&) {
  }
  // The failed attempt may already have noted some keys, and these would look like repeats in the
  // second pass.
  seen.clear();
  refused = false;
  try {
    return Json::parse(json_text::repaired(body), watch);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// Deeper values are refused: copying or writing one recurses once per level.
constexpr std::size_t max_depth = 128;

// Uses its own stack instead of recursion, so a very deep value cannot exhaust the call stack
// here. The outermost value has depth 1 and only arrays and objects count: 128 nested arrays pass,
// 129 do not.
bool nests_too_deep(const Json& value) {
  std::vector<std::pair<const Json*, std::size_t>> todo{{&value, 1}};
  while (!todo.empty()) {
    // Copied out, since a reference into the vector would dangle after pop_back.
    const auto [at, depth] = todo.back();
    todo.pop_back();
    if (!at->is_structured()) continue;
    if (depth > max_depth) return true;
    for (const Json& child : *at) todo.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace

std::optional<ClaudeHookInput> claude_hook_input_from(const Json& value) {
  if (nests_too_deep(value)) return std::nullopt;
  ClaudeHookInput input;
  if (value.is_array()) {
    // Keeps the index within the positional rows of field_keys; a shorter array leaves the
    // remaining fields unset.
    if (value.size() > field_count) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!set_field(input, field_keys[i].field, value[i])) return std::nullopt;
    }
    return input;
  }
  if (!value.is_object()) return std::nullopt;
  bool has_mode = false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const FieldKey* row = find_key(it.key());
    if (row == nullptr) continue;
    if (row->field == Field::permission_mode) {
      // An object can hold both spellings as distinct keys, so a value that arrives already parsed
      // needs this check of its own.
      if (has_mode) return std::nullopt;
      has_mode = true;
    }
    if (!set_field(input, row->field, *it)) return std::nullopt;
  }
  return input;
}

std::optional<ClaudeHookInput> read_claude_hook_input(std::string_view body) {
  bool refused = false;
  const auto value = parse_watching_keys(body, refused);
  if (!value || refused) return std::nullopt;
  return claude_hook_input_from(*value);
}

}  // namespace tamboa::live
