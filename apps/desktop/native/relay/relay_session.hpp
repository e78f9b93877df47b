#pragma once
// One connection to the relay service, from name resolution to the last
// frame: TLS to the relay origin, the websocket upgrade at
// /v1/relay/socket with the relay token as bearer credential, then text
// messages read as facts, put in order and offered to the fact channel
// until the connection ends or the relay is switched off.
#include "desktop/native/relay/fact_channel.hpp"
#include "desktop/native/relay/relay_origin.hpp"
#include "desktop/native/relay/relay_state.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::relay {

// Host and port to every address to try, in order; empty when none.
using AddressResolver =
    std::function<std::vector<boost::asio::ip::tcp::endpoint>(const std::string& host, std::uint16_t port)>;

// The production figures; tests pass shorter ones.
struct SessionLimits {
  std::chrono::milliseconds connect{10000};  // every address, all together
  std::chrono::milliseconds receive{25000};  // the TLS handshake, and the upgrade with its reply
  std::chrono::milliseconds send{10000};     // one ping or pong, one close
  std::chrono::milliseconds idle{25000};     // quiet before the idle ping
  std::chrono::milliseconds least_wait{50};  // the shortest wait of a frame-loop pass
};

struct SessionOptions {
  SessionLimits limits;
  std::string trust_file;   // PEM roots to trust; empty: the system's
  AddressResolver resolve;  // empty: the system resolver
};

inline constexpr std::string_view RELAY_PATH = "/v1/relay/socket";
inline constexpr std::size_t RELAY_MESSAGE_LIMIT = 65536;

// The Host header value: the host alone on 80 and 443, else host:port.
std::string relay_host_value(const RelayOrigin& origin);

// Blocks for the connection's whole life. True when it ended before the
// upgrade was accepted, false when it had been connected. A plain (http)
// origin is never connected to: the token goes over TLS only.
bool session(RelayState& state, const RelayOrigin& origin, std::string_view token, FactChannel& facts,
             const SessionOptions& options = {});

}  // namespace tamboa::relay
