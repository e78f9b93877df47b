/*
 * Checks a call's JSON arguments against its command row and reads them out by key. The check
 * walks the row's specs and stops at the first problem, building the error text from the key, the
 * command and the type found. The readers look the key up again and fall back to an empty value,
 * so they are meant to run after the check, when a fallback can only stand for an optional
 * argument left out.
 */
#include "desktop/native/app/ipc/arguments.hpp"

#include <array>

namespace tamboa::ipc {
namespace {

bool fits(const nlohmann::json& value, ArgKind kind) {
  switch (kind) {
    case ArgKind::text: return value.is_string();
    case ArgKind::boolean: return value.is_boolean();
    case ArgKind::number: return value.is_number();
    case ArgKind::optional_text: return value.is_null() || value.is_string();
    // A record is accepted whatever its JSON type, null included; its shape is not tested here.
    case ArgKind::record:
    case ArgKind::optional_record: return true;
  }
  return false;
}

struct Expected {
  ArgKind kind;
  std::string_view words;
};
// The words that end a wrong type message. An optional text reads like a required one, so the
// number 5 gives: invalid type: integer `5`, expected a string.
constexpr std::array<Expected, 6> expected_words{{
    {ArgKind::text, "a string"},
    {ArgKind::boolean, "a boolean"},
    {ArgKind::number, "f64"},
    {ArgKind::optional_text, "a string"},
    {ArgKind::record, "a value"},
    {ArgKind::optional_record, "a value"},
}};

std::string unexpected(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      // The dump adds the quotes and escapes. The replace handler matters because the default one
      // throws on invalid UTF-8, and an error text must not fail itself.
      return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

// Arguments that are not an object behave as if every key were missing. The pointer leads into
// args and is good only as long as args lives.
const nlohmann::json* find(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string wrong_type(const nlohmann::json& value, ArgKind expected) {
  std::string_view words = "a value";
  for (const Expected& e : expected_words) {
    if (e.kind == expected) words = e.words;
  }
  return wrong_type(value, words);
}

std::string wrong_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + unexpected(value) + ", expected " + std::string(expected);
}

// A key that is present but null is not missing: for a required text it fails as "invalid type:
// null, expected a string", while an optional text accepts it.
std::optional<std::string> check_arguments(const CommandRow& row, const nlohmann::json& args) {
  for (const ArgSpec& spec : row.args) {
    const nlohmann::json* value = find(args, spec.key);
    if (value == nullptr) {
      // Only the optional kinds may be absent; the loop goes on to the next spec.
      if (spec.kind == ArgKind::optional_text || spec.kind == ArgKind::optional_record) continue;
      return invalid_args(spec.key, row.name,
                          "command " + std::string(row.name) + " missing required key " + std::string(spec.key));
    }
    if (!fits(*value, spec.kind)) return invalid_args(spec.key, row.name, wrong_type(*value, spec.kind));
  }
  return std::nullopt;
}

std::string text_arg(const Call& call, std::string_view key) {
  const nlohmann::json* value = find(call.args, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

bool bool_arg(const Call& call, std::string_view key) {
  const nlohmann::json* value = find(call.args, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Integers count as numbers too and are converted, so 3 comes back as 3.0; beyond 2^53 a whole
// number may be rounded.
double number_arg(const Call& call, std::string_view key) {
  const nlohmann::json* value = find(call.args, key);
  return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

// Absent and null both give no value, while an empty string is kept as a value of its own.
std::optional<std::string> optional_text_arg(const Call& call, std::string_view key) {
  const nlohmann::json* value = find(call.args, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace tamboa::ipc
