#pragma once
// How every caller reads an answer of the pet's account requests: a
// failure text means the service cannot be reached, status 200 carries a
// JSON object, any other status an error code.
#include "platform/result.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace tamboa::pet {

inline constexpr std::size_t reply_object_limit = 65536;

// The object of a 200 reply; "err.accountReply" for a body over 65,536
// bytes, one that is not JSON, or JSON that is not an object.
platform::Result<nlohmann::ordered_json> read_reply_object(std::string_view body);

// The user's text for an error reply's "code".
std::string error_to_text(std::string_view body);

}  // namespace tamboa::pet
