/*
 * Turns one JSON value at a time into a typed member and words the refusal when the value does not
 * fit. `decode` looks a key up with `find_arg`, hands the pointer to the `read_arg` overload its
 * member's type selects, and wraps a returned reason with `invalid_args`. An overload returns none
 * on success; on a refusal it leaves `out` as it was. Only the overloads for optional members
 * accept a null pointer, so `decode` must stop at a missing required key before it calls the
 * others.
 */
#include "desktop/native/ipc/arguments.hpp"

namespace tamboa::ipc {
namespace {

// Numbers, booleans and strings are shown with their value, but an array or object only by its
// kind, so a large argument never ends up inside the error text.
std::string unexpected(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      // `dump` throws on invalid UTF-8 by default; the replace handler keeps the building of an
      // error text from failing on the very value it reports.
      return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

// Treats a missing key (null pointer) and an explicit JSON null alike.
bool absent(const nlohmann::json* value) { return value == nullptr || value->is_null(); }

}  // namespace

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string wrong_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + unexpected(value) + ", expected " + std::string(expected);
}

// The pointer leads into `args`, so it is good only while `args` lives unchanged. A key holding
// JSON null gives a non-null pointer, which is how `decode` tells it from a missing key.
const nlohmann::json* find_arg(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// A required key is present here (decode checks that first); null is a
// value of the wrong type for it.
std::optional<std::string> read_arg(const nlohmann::json* value, std::string& out) {
  if (!value->is_string()) return wrong_type(*value, "a string");
  out = value->get<std::string>();
  return std::nullopt;
}

std::optional<std::string> read_arg(const nlohmann::json* value, bool& out) {
  if (!value->is_boolean()) return wrong_type(*value, "a boolean");
  out = value->get<bool>();
  return std::nullopt;
}

std::optional<std::string> read_arg(const nlohmann::json* value, double& out) {
  // Integers count as numbers too, so 1 reads as 1.0.
  if (!value->is_number()) return wrong_type(*value, "f64");
  out = value->get<double>();
  return std::nullopt;
}

std::optional<std::string> read_arg(const nlohmann::json* value, std::int32_t& out) {
  if (!value->is_number_integer()) return wrong_type(*value, "i32");
  // The parser stores non-negative integers as unsigned and negative ones as signed, so each is
  // compared in its own type. Read as signed 64-bit, 18446744073709551615 would become -1 and seem
  // to fit. 2147483648 fails the unsigned test; -2147483648 passes the signed one.
  const bool fits = value->is_number_unsigned()
                        ? value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX)
                        : value->get<std::int64_t>() >= INT32_MIN && value->get<std::int64_t>() <= INT32_MAX;
  if (!fits) return "invalid value: " + unexpected(*value) + ", expected i32";
  out = static_cast<std::int32_t>(value->get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::string> read_arg(const nlohmann::json* value, std::optional<std::string>& out) {
  if (absent(value)) return std::nullopt;
  std::string text;
  if (auto error = read_arg(value, text)) return error;
  out = std::move(text);
  return std::nullopt;
}

std::optional<std::string> read_arg(const nlohmann::json* value, nlohmann::json& out) {
  out = *value;
  return std::nullopt;
}

std::optional<std::string> read_arg(const nlohmann::json* value, std::optional<nlohmann::json>& out) {
  // Unlike the other optional members there is no `absent` check: only a missing key leaves `out`
  // alone, and an explicit null is assigned like any other value.
  if (value != nullptr) out = *value;
  return std::nullopt;
}

std::optional<std::string> read_arg(const nlohmann::json* value, std::vector<std::string>& out) {
  if (!value->is_array()) return wrong_type(*value, "a sequence");
  // Collected in a local list first, so `out` stays whole when a later element is refused: ["a",
  // 5] reports integer `5` and stores nothing.
  std::vector<std::string> texts;
  for (const auto& element : *value) {
    if (!element.is_string()) return wrong_type(element, "a string");
    texts.push_back(element.get<std::string>());
  }
  out = std::move(texts);
  return std::nullopt;
}

std::optional<std::string> read_arg(const nlohmann::json* value, std::optional<std::vector<std::string>>& out) {
  if (absent(value)) return std::nullopt;
  std::vector<std::string> texts;
  if (auto error = read_arg(value, texts)) return error;
  out = std::move(texts);
  return std::nullopt;
}

std::optional<std::string> read_arg(const nlohmann::json* value, std::vector<bool>& out) {
  if (!value->is_array()) return wrong_type(*value, "a sequence");
  std::vector<bool> flags;
  for (const auto& element : *value) {
    if (!element.is_boolean()) return wrong_type(element, "a boolean");
    flags.push_back(element.get<bool>());
  }
  out = std::move(flags);
  return std::nullopt;
}

// Whole numbers only: 5.0 is a floating point number, as the page wrote it.
std::optional<std::string> read_arg(const nlohmann::json* value, std::optional<std::uint8_t>& out) {
  if (absent(value)) return std::nullopt;
  if (value->is_number_integer()) {
    // A signed value may still be non-negative when the JSON was built in code rather than parsed,
    // so that branch checks both ends. 256 and -1 are integers out of range and get "invalid
    // value"; 5.0 falls through to "invalid type".
    const bool fits = value->is_number_unsigned() ? value->get<std::uint64_t>() <= 255
                                                  : value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= 255;
    if (fits) {
      out = static_cast<std::uint8_t>(value->get<std::int64_t>());
      return std::nullopt;
    }
    return "invalid value: " + unexpected(*value) + ", expected u8";
  }
  return wrong_type(*value, "u8");
}

}  // namespace tamboa::ipc
