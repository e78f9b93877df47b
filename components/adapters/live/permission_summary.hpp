#pragma once
// Card title and detail of a Claude permission request, and the texts the
// per-session rules are matched against.
#include <string>
#include <string_view>

namespace tamboa::live {

// The session id of a request that names none.
std::string_view unknown_session();

// At most 80 characters: a longer text becomes its first 79 and "…".
std::string clip80_ellipsis(std::string_view text);

}  // namespace tamboa::live
