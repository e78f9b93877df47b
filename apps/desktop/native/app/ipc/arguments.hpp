#pragma once
// Reading a command's arguments: each key of the row in order; the first one
// missing or of the wrong type ends the call with
// "invalid args `<key>` for command `<name>`: <reason>".
#include "desktop/native/app/ipc/command.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamboa::ipc {

// Nothing when every argument reads; else the error text.
std::optional<std::string> check_arguments(const CommandRow& row, const nlohmann::json& args);

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// The decoder's words for a value of the wrong type:
// "invalid type: string \"true\", expected a boolean".
std::string wrong_type(const nlohmann::json& value, ArgKind expected);
// The same words for a value that should have been `expected` ("a sequence").
std::string wrong_type(const nlohmann::json& value, std::string_view expected);

// The values, once check_arguments has passed.
std::string text_arg(const Call& call, std::string_view key);
bool bool_arg(const Call& call, std::string_view key);
double number_arg(const Call& call, std::string_view key);
std::optional<std::string> optional_text_arg(const Call& call, std::string_view key);

}  // namespace tamboa::ipc
