#pragma once
// Depth-first field search over a whole payload. Unlike the live event
// readers it looks inside nested values and does not trim what it finds.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json_text.hpp"

namespace tamboa::command {

// At each object the keys are tried in list order before its members are
// searched in ascending key order; array elements are searched in order.
// The first string of at least one character wins, unchanged.
std::optional<std::string> first_field(const json_text::Json& value,
                                       std::span<const std::string_view> keys);
std::optional<std::string> first_field(const json_text::Json& value,
                                       std::initializer_list<std::string_view> keys);

// The payload's event name, ASCII lower-cased; empty when it has none.
std::string event_name(const json_text::Json& payload);

}  // namespace tamboa::command
