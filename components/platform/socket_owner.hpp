#pragma once
// Who owns the other end of a loopback TCP connection, asked of the kernel's
// socket-diagnostics interface (as `ss` does). The hook program sends its
// bearer token only to a socket of its own user.
#include <cstdint>

namespace tamboa::platform {

enum class Ownership { own, other, unknown };

// The listeners that take connections to 127.0.0.1 at `port` (the address
// itself and the IPv4 and IPv6 wildcards): own when there is at least one
// and every one belongs to the current user.
Ownership loopback_listener_owner(std::uint16_t port);

// The server side of this very connection (`fd` is a connected socket to
// 127.0.0.1): own when the kernel says the accepted socket belongs to the
// current user. Anything else, or no answer, is not own.
Ownership connected_peer_owner(int fd);

}  // namespace tamboa::platform
