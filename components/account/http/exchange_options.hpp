#pragma once
// The limits and seams of one request. The defaults are the production
// figures and the system's resolver and trusted roots; tests pass short
// limits, their own certificate authority and a resolver that answers
// 127.0.0.1.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tamboa::account::http {

struct ResolvedAddress {
  std::string ip;  // numeric IPv4 or IPv6 text
  std::uint16_t port = 0;
};

// Host and port to one address, or none. Runs on the resolver thread.
using Resolver = std::function<std::optional<ResolvedAddress>(const std::string& host, std::uint16_t port)>;

struct ExchangeOptions {
  std::chrono::milliseconds request_limit{5000};   // the deadline: from the start of request to its last byte
  std::chrono::milliseconds least_left{50};        // needed to start resolving, connecting, the handshake
  std::chrono::milliseconds socket_limit{200};     // each read or write once the handshake is done
  std::size_t body_limit = std::size_t{32} << 20;  // larger reply bodies fail
  std::string trust_file;                          // PEM roots to trust; empty: the system's
  Resolver resolve;                                // empty: the system resolver
};

}  // namespace tamboa::account::http
