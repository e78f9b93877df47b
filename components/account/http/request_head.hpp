#pragma once
// The request as it goes on the wire: a fixed head, then the body.
#include "account/http/connection.hpp"

#include <string>
#include <string_view>

namespace tamboa::account::http {

// Whether the method, path and token can go into a head without changing
// its lines: a method of ASCII letters, a path beginning with "/" and a
// token (may be empty) of printable ASCII, none of them holding a control
// character, a space or a line break.
bool is_sendable_request(std::string_view method, std::string_view path, std::string_view token);

// The head: request line, Host, Authorization only with a token,
// Content-Type, Content-Length (also 0), Connection: close, empty line.
std::string request_head(std::string_view host_header, std::string_view method, std::string_view path,
                         std::size_t body_size, std::string_view token);

// Writes the head in one piece and the body in a second; refuses a request
// that is not sendable before anything is written.
Status write_request(Connection& c, std::string_view host_header, std::string_view method,
                     std::string_view path, std::string_view body, std::string_view token, Deadline deadline);

}  // namespace tamboa::account::http
