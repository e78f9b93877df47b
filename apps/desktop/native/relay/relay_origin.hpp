#pragma once
// The parsed relay endpoint every connection is made to, and the readings
// of the account service's base URL the relay makes: the origin it
// connects to, the origin the cloud plugin may carry, the host it shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::relay {

struct RelayOrigin {
  std::string host;         // without scheme, port or path
  std::uint16_t port = 443;
  bool secure = true;       // https: the connection uses TLS
  bool operator==(const RelayOrigin&) const = default;
};

// Trimmed of white space, then of every trailing "/".
std::string_view trim_origin(std::string_view text);

// "https://" or "http://" and an authority without "@"; an explicit port
// counts only when digits follow the authority's last ":". None: refused.
std::optional<RelayOrigin> parse_origin(std::string_view text);

// Whether the cloud plugin may carry the origin: a lower-case http(s)
// scheme and a bare authority (no path, blank or "@"), under 200 bytes.
bool origin_ok(std::string_view text);

// The host name a person is shown for a URL; none without "://", for
// localhost and for address literals.
std::optional<std::string> relay_host(std::string_view url);

}  // namespace tamboa::relay
