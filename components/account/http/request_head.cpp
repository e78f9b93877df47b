/*
 * Builds the request head and writes it, followed by the body. Spaces and line breaks separate the
 * parts of a head, so is_sendable_request refuses them inside the values. request_head itself
 * checks nothing and relies on write_request having done so first.
 */
#include "account/http/request_head.hpp"

#include "account/http/failure.hpp"

#include <algorithm>

namespace tamboa::account::http {
namespace {

// Leaves out the space and DEL as well as control characters. Bytes from 0x80 up fail whether char
// is signed (negative) or unsigned (above 0x7e).
bool printable(char c) { return c > 0x20 && c < 0x7f; }
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_sendable_request(std::string_view method, std::string_view path, std::string_view token) {
  // all_of is true for an empty range: that lets an empty token through, and is why the method
  // needs its own test for emptiness.
  return !method.empty() && std::all_of(method.begin(), method.end(), letter) && path.starts_with('/') &&
         std::all_of(path.begin(), path.end(), printable) &&
         std::all_of(token.begin(), token.end(), printable);
}

std::string request_head(std::string_view host_header, std::string_view method, std::string_view path,
                         std::size_t body_size, std::string_view token) {
  std::string head;
  head.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  head.append("Host: ").append(host_header).append("\r\n");
  if (!token.empty()) head.append("Authorization: Bearer ").append(token).append("\r\n");
  head.append("Content-Type: application/json\r\n");
  head.append("Content-Length: ").append(std::to_string(body_size)).append("\r\n");
  head.append("Connection: close\r\n\r\n");
  return head;
}

Status write_request(Connection& c, std::string_view host_header, std::string_view method,
                     std::string_view path, std::string_view body, std::string_view token,
                     Deadline deadline) {
  // Repeats the check for callers that come here directly, and adds the host, which also becomes
  // part of a head line.
  if (!is_sendable_request(method, path, token) || host_header.empty() ||
      !std::all_of(host_header.begin(), host_header.end(), printable)) {
    return failure_text(Failure::unsafe_request);
  }
  if (auto failed = write_bytes(c, request_head(host_header, method, path, body.size(), token), deadline)) {
    return failed;
  }
  // The head has already announced length 0, so the request is complete.
  if (body.empty()) return std::nullopt;
  return write_bytes(c, body, deadline);
}

}  // namespace tamboa::account::http
