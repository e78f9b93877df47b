#pragma once
// The identity of a request: two requests with the same fingerprint are the
// same tool call, so a repeat joins the card already waiting for it.
#include "platform/json_text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamboa::live {

// SHA-256 of "{a}\n{b}\n{compact value}" with a and b trimmed; none when
// either is blank.
std::optional<std::string> request_fingerprint(std::string_view a, std::string_view b,
                                               const json_text::Json& value);

// Fingerprint of (session_id, tool name, tool input) read from the top
// level of a hook payload; none without a session id or a string tool name.
std::optional<std::string> payload_fingerprint(const json_text::Json& payload);

}  // namespace tamboa::live
