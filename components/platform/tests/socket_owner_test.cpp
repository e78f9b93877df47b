/*
 * Checks whether the listener on a loopback port, or the far end of a connection, belongs to the
 * current user. Two helpers open the listening and the connecting socket, and UniqueFd closes them
 * when a test ends. The answers are own, other and unknown, and a port without a listener counts
 * as other.
 */
#include "platform/socket_owner.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix_io.hpp"
#include "tests/support/foreign_listener.hpp"

namespace tamboa::platform {
namespace {

// Binds to port 0 so that the kernel picks a free port. On failure the result is empty and the
// port is left unchanged, so callers check the descriptor first.
UniqueFd listen_on_loopback(std::uint16_t& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 8) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return UniqueFd();
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// The connect succeeds as soon as the kernel has queued the connection, before the listener
// accepts it.
UniqueFd connect_to(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return UniqueFd();
  return fd;
}

TEST(SocketOwner, OwnListenerAndOwnConnection) {
  std::uint16_t port = 0;
  UniqueFd listener = listen_on_loopback(port);
  ASSERT_TRUE(listener);
  EXPECT_EQ(loopback_listener_owner(port), Ownership::own);
  UniqueFd conn = connect_to(port);
  ASSERT_TRUE(conn);
  // Not accepted yet: the socket waits in the listener's queue, and is ours.
  EXPECT_EQ(connected_peer_owner(conn.get()), Ownership::own);
  // The far end now has a descriptor of its own, which must stay open while the owner is looked up
  // again.
  UniqueFd accepted(::accept(listener.get(), nullptr, nullptr));
  EXPECT_EQ(connected_peer_owner(conn.get()), Ownership::own);
  // This closes only the listener. The accepted connection still uses the port but must not be
  // taken for a listener.
  listener = UniqueFd();
  EXPECT_EQ(loopback_listener_owner(port), Ownership::other) << "no listener is not ours";
}

TEST(SocketOwner, AnotherUsersListenerAndConnectionAreNotOwn) {
  for (const bool v6 : {false, true}) {
    testing::ForeignListener foreign;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    ASSERT_TRUE(foreign.start(v6)) << "the other user's listener did not start";
    EXPECT_EQ(loopback_listener_owner(foreign.port()), Ownership::other) << (v6 ? "IPv6 wildcard" : "127.0.0.1");
    // In the IPv6 round an IPv4 connection ends at an IPv6 socket, so a search among IPv4 sockets
    // alone would miss its owner.
    UniqueFd conn = connect_to(foreign.port());
    ASSERT_TRUE(conn);
    EXPECT_EQ(connected_peer_owner(conn.get()), Ownership::other) << (v6 ? "IPv6 wildcard" : "127.0.0.1");
  }
}

TEST(SocketOwner, ASocketThatIsNotConnectedIsUnknown) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  // Without a peer there is no owner to name, which is kept apart from a peer known to be someone
  // else's.
  EXPECT_EQ(connected_peer_owner(fd.get()), Ownership::unknown);
  EXPECT_EQ(connected_peer_owner(-1), Ownership::unknown);
}

}  // namespace
}  // namespace tamboa::platform
