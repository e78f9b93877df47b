/*
 * Decides whether a base URL may be used and splits it into host, port and path prefix.
 * parse_endpoint cuts up the text and then accepts the pieces only if the host and prefix checks
 * pass and the host does not name this machine. The functions work on the text alone, without
 * lookups or shared state; the base must go through trim_base first.
 */
#include "account/http/endpoint.hpp"

#include "platform/text.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tamboa::account::http {
namespace {

constexpr std::string_view https_scheme = "https://";
constexpr std::size_t host_limit = 253;

// One or more ASCII digits, up to 65535; no sign.
std::optional<std::uint16_t> parse_port(std::string_view s) {
  // The 16-bit type sets the upper bound: from_chars reports 65536 as out of range. Empty text is
  // an error too, and the end check refuses 443x.
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Whether an IPv4 address (host byte order) reaches this machine: 127/8,
// and 0/8, which Linux connects to the machine itself.
bool is_local_v4(std::uint32_t address) {
  const auto first = address >> 24;
  return first == 127 || first == 0;
}

// Literals as the system resolver reads them, short forms included
// ("127.1", "2130706433", "0x7f.0.0.1"), so none of them slips past.
bool is_local_literal(const std::string& host) {
  in_addr v4{};
  // inet_aton gives network byte order, hence ntohl. For example, 2130706433 is 0x7f000001, whose
  // top byte is 127, so it is local.
  if (::inet_aton(host.c_str(), &v4) == 1) return is_local_v4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6)) return true;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::uint32_t mapped = 0;
    // The last four of the sixteen bytes hold the IPv4 address in network order.
    std::memcpy(&mapped, &v6.s6_addr[12], sizeof mapped);
    return is_local_v4(ntohl(mapped));
  }
  return false;
}

}  // namespace

std::string_view trim_base(std::string_view base) {
  // White space goes first, since a space after the last slash would hide that slash from the
  // loop.
  base = text::trim(base);
  while (base.ends_with('/')) base.remove_suffix(1);
  return base;
}

std::optional<Endpoint> parse_endpoint(std::string_view base) {
  if (!base.starts_with(https_scheme)) return std::nullopt;
  const std::string_view rest = base.substr(https_scheme.size());
  // An "@" would put user information in front of the real host, and "?" or "#" would end the path
  // that the prefix belongs to.
  if (rest.empty() || rest.find_first_of("@\\?#") != std::string_view::npos) return std::nullopt;

  Endpoint out;
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) out.prefix = std::string(rest.substr(slash));
  if (authority.starts_with('[')) return std::nullopt;
  // With two colons, the part before the last one still holds a colon, which check_host refuses. A
  // colon with nothing after it fails as a bad port.
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    const auto port = parse_port(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    out.port = *port;
    authority = authority.substr(0, colon);
  }
  out.host = std::string(authority);
  if (!check_host(out.host) || is_local_host(out.host) || !check_path_prefix(out.prefix)) return std::nullopt;
  return out;
}

bool check_host(std::string_view host) {
  if (host.empty() || host.size() > host_limit) return false;
  if (host.starts_with('-') || host.starts_with('.') || host.ends_with('.')) return false;
  if (host.find("..") != std::string_view::npos) return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return text::is_ascii_alnum(c) || c == '-' || c == '.'; });
}

bool is_local_host(std::string_view host) {
  if (host.starts_with('[')) host.remove_prefix(1);
  if (host.ends_with(']')) host.remove_suffix(1);
  // The copy supplies the terminating null that the inet functions need.
  return is_local_literal(std::string(host)) || text::ascii_lower(host) == "localhost";
}

bool check_path_prefix(std::string_view prefix) {
  if (prefix.empty()) return true;
  if (!prefix.starts_with('/') || prefix.find("//") != std::string_view::npos) return false;
  // "%" is not allowed, so an encoded ".." cannot get past the segment test below.
  const bool allowed = std::all_of(prefix.begin(), prefix.end(), [](char c) {
    return text::is_ascii_alnum(c) || c == '.' || c == '_' || c == '-' || c == '/';
  });
  if (!allowed) return false;
  std::string_view rest = prefix.substr(1);
  // Only whole segments count: /a/../b is refused at its second segment, while /a/..b passes.
  while (true) {
    const auto slash = rest.find('/');
    const auto segment = rest.substr(0, slash);
    if (segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

std::string host_header(std::string_view host, std::uint16_t port) {
  std::string out(host);
  if (port != 443) out += ":" + std::to_string(port);
  return out;
}

}  // namespace tamboa::account::http
