#pragma once
// The parsed relay endpoint every connection is made to.
#include <cstdint>
#include <string>

namespace tamboa::relay {

struct RelayOrigin {
  std::string host;         // without scheme, port or path
  std::uint16_t port = 443;
  bool secure = true;       // https: the connection uses TLS
};

}  // namespace tamboa::relay
