/*
 * Finds out whether a loopback listener, or the far end of a loopback connection, belongs to the
 * current user. Both questions go to the kernel as socket-diagnostics requests over netlink:
 * send_request asks, and read_answers hands each record to a lambda that compares its uid with the
 * effective one. IPv4 is asked before IPv6 on the same descriptor, because a dual-stack socket
 * serves IPv4 clients but is listed as IPv6. The /proc helpers step in when netlink cannot be
 * used.
 */
#include "platform/socket_owner.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/posix_io.hpp"
#include "platform/process.hpp"

namespace tamboa::platform {
namespace {

// One netlink answer is small; the dump of listeners may take a few reads.
constexpr int answer_wait_ms = 250;

struct Request {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

UniqueFd diag_socket() { return UniqueFd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)); }

// Asks for TCP sockets of one family. With dump set the kernel lists the matching sockets; without
// it, it looks up the single one that id describes. states is a bit mask with one bit per TCP
// state, such as 1u << TCP_LISTEN.
bool send_request(int fd, std::uint8_t family, std::uint32_t states, bool dump, const inet_diag_sockid& id) {
  Request req{};
  req.header.nlmsg_len = sizeof(req);
  req.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  req.header.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
  req.header.nlmsg_seq = 1;
  req.body.sdiag_family = family;
  req.body.sdiag_protocol = IPPROTO_TCP;
  req.body.idiag_states = states;
  req.body.id = id;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  for (;;) {
    const ssize_t n = ::sendto(fd, &req, sizeof(req), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel));
    if (n == static_cast<ssize_t>(sizeof(req))) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// Walks every answer message until the kernel says done. `visit` sees each
// socket record; a netlink error ends the walk as unknown.
template <typename Visit>
bool read_answers(int fd, Visit&& visit) {
  // Aligned for nlmsghdr, because the buffer is read through header pointers.
  alignas(nlmsghdr) std::array<char, 16384> buf{};
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, answer_wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    // The wait starts anew for each read, so it bounds the silence between answers, not the whole
    // walk.
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    auto len = static_cast<unsigned>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
      if (h->nlmsg_type == NLMSG_DONE) return true;
      if (h->nlmsg_type == NLMSG_ERROR) {
        const auto* err = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
        // The kernel sends the error as a negative errno. It is put into errno so that the caller
        // can tell ENOENT from other failures.
        errno = -err->error;
        return false;
      }
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
      // A visitor that returns false has what it needs, and the walk still counts as a success.
      if (!visit(*static_cast<const inet_diag_msg*>(NLMSG_DATA(h)))) return true;
      // A single answer lacks the multi flag and has no done message after it, so waiting for more
      // would run into the timeout.
      if (!(h->nlmsg_flags & NLM_F_MULTI)) return true;
    }
  }
}

bool takes_loopback(const inet_diag_msg& m) {
  if (m.idiag_family == AF_INET) {
    const std::uint32_t a = m.id.idiag_src[0];
    return a == htonl(INADDR_LOOPBACK) || a == htonl(INADDR_ANY);
  }
  if (m.idiag_family == AF_INET6) {
    const auto* w = m.id.idiag_src;
    const bool any = w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0;
    const bool mapped_loopback = w[0] == 0 && w[1] == 0 && w[2] == htonl(0xffff) && w[3] == htonl(INADDR_LOOPBACK);
    return any || mapped_loopback;
  }
  return false;
}

// Own only when at least one matching listener exists and all of them are the current user's; one
// foreign listener is enough for other. Empty when either family could not be read in full, since
// a partial list could hide a foreign one.
std::optional<Ownership> listener_owner_by_netlink(std::uint16_t port) {
  auto fd = diag_socket();
  if (!fd) return std::nullopt;
  bool found = false;
  bool foreign = false;
  for (const std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
    inet_diag_sockid id{};
    id.idiag_sport = htons(port);
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // The previous family's dump has been read to its end by now; leftovers would mix with this
    // one's answers.
    if (!send_request(fd.get(), family, 1u << TCP_LISTEN, true, id)) return std::nullopt;
    const bool done = read_answers(fd.get(), [&](const inet_diag_msg& m) {
      if (ntohs(m.id.idiag_sport) == port && takes_loopback(m)) {
        found = true;
        if (m.idiag_uid != ::geteuid()) foreign = true;
      }
      return true;
    });
    if (!done) return std::nullopt;
  }
  if (foreign) return Ownership::other;
  // A port nobody listens on is reported as other.
  return found ? Ownership::own : Ownership::other;
}

}  // namespace

// Never gives unknown: the fallback also turns a missing listener into other.
Ownership loopback_listener_owner(std::uint16_t port) {
  if (auto answer = listener_owner_by_netlink(port)) return *answer;
  // Where the diagnostics interface is refused, the /proc tables tell the same.
  return loopback_listener_is_own(port) ? Ownership::own : Ownership::other;
}

Ownership connected_peer_owner(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t local_len = sizeof(local), peer_len = sizeof(peer);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 || local.sin_family != AF_INET ||
      peer.sin_family != AF_INET || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
    return Ownership::unknown;
  }
  auto diag = diag_socket();
  if (!diag) {
    // Where the diagnostics interface is refused, the /proc tables tell the same.
    const auto uid = loopback_connection_uid(ntohs(peer.sin_port), ntohs(local.sin_port));
    if (!uid) return Ownership::unknown;
    return *uid == ::geteuid() ? Ownership::own : Ownership::other;
  }
  // The accepted socket on the other side: its local end is the peer's
  // address, its remote end is ours. The accepted socket of a dual-stack
  // listener is an IPv6 socket with mapped addresses.
  for (const std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
    inet_diag_sockid id{};
    // Ports stay in network order, as getsockname and getpeername gave them. If fd runs from port
    // 40000 to 8080, the socket sought has source 8080 and destination 40000.
    id.idiag_sport = peer.sin_port;
    id.idiag_dport = local.sin_port;
    if (family == AF_INET) {
      id.idiag_src[0] = peer.sin_addr.s_addr;
      id.idiag_dst[0] = local.sin_addr.s_addr;
    } else {
      id.idiag_src[2] = id.idiag_dst[2] = htonl(0xffff);
      id.idiag_src[3] = peer.sin_addr.s_addr;
      id.idiag_dst[3] = local.sin_addr.s_addr;
    }
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // SYN_RECV is included because connect can return here before the far side has finished the
    // handshake, CLOSE_WAIT because this end may already have shut down its writing.
    const std::uint32_t states = (1u << TCP_ESTABLISHED) | (1u << TCP_SYN_RECV) | (1u << TCP_CLOSE_WAIT);
    if (!send_request(diag.get(), family, states, false, id)) return Ownership::unknown;
    std::optional<Ownership> seen;
    const bool answered = read_answers(diag.get(), [&](const inet_diag_msg& m) {
      if (m.id.idiag_sport == peer.sin_port && m.id.idiag_dport == local.sin_port) {
        seen = m.idiag_uid == ::geteuid() ? Ownership::own : Ownership::other;
        return false;
      }
      return true;
    });
    if (seen) return *seen;
    // ENOENT means no such socket in this family, so the next one is tried.
    if (!answered && errno != ENOENT) return Ownership::unknown;
  }
  return Ownership::unknown;
}

}  // namespace tamboa::platform
