#pragma once
// The checks a base address passes before anything is sent to it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::account::http {

struct Endpoint {
  std::string host;
  std::uint16_t port = 443;
  std::string prefix;  // empty, or beginning with "/"
};

// Trimmed of Unicode white space, then of every trailing "/".
std::string_view trim_base(std::string_view base);

// An https base split into host, port and path prefix, or none when it is
// not one this client talks to: no "https://", nothing after it, "@", "\",
// "?" or "#" in the rest, a bracketed host, a bad port, or a host or
// prefix that fails the tests below. `base` is already trimmed.
std::optional<Endpoint> parse_endpoint(std::string_view base);

// 1 to 253 ASCII letters, digits, "-" and "."; not beginning with "-" or
// ".", not ending with ".", no "..".
bool check_host(std::string_view host);

// An address of this machine: 127.x.x.x (also in the short forms the
// resolver reads, such as "127.1"), 0.x.x.x, ::1, ::, their IPv4-mapped
// forms, or localhost in any case; surrounding brackets are ignored.
bool is_local_host(std::string_view host);

// Empty, or "/" segments of ASCII letters, digits, ".", "_" and "-", with
// no empty, "." or ".." segment.
bool check_path_prefix(std::string_view prefix);

// The Host header value: the host alone on 443, else host:port.
std::string host_header(std::string_view host, std::uint16_t port);

}  // namespace tamboa::account::http
