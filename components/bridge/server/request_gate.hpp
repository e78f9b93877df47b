#pragma once
// The checks every hook request passes before a route looks at its body,
// and the small text keys the routes compare paths by.
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::server {

// 127.x.x.x, or exactly ::1. An IPv4-mapped IPv6 address does not count.
// `address` is the peer's address as text ("127.0.0.1", "::ffff:127.0.0.1").
bool peer_is_loopback(std::string_view address);

// The request carries "Bearer <token>" in its first Authorization header,
// compared in time that does not depend on where a difference lies.
// `authorization` holds the values of every Authorization header in order.
bool authorized(std::string_view token, const std::vector<std::string>& authorization);

// Trimmed, "/" turned into "\", trailing "\" removed while longer than one
// character, ASCII lower-cased.
std::string normalize_separators(std::string_view path);

// The project key of a request: trimmed; empty when it holds a control
// character; else its first 1024 characters.
std::string path_key(std::string_view path);

// The path is the folder or lies under it, after normalising both.
bool path_within(std::string_view folder, std::string_view path);

// A cleaned copy for log lines and card texts: CR and LF become blanks,
// other control characters go, at most `limit` characters, trimmed.
std::string log_safe_text(std::string_view text, std::size_t limit);

}  // namespace tamboa::server
