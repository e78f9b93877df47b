/*
 * Reads a service URL in three ways: as an endpoint to connect to, as a yes or no on whether it is
 * a bare origin, and as a name fit for display. Each reading first passes through trim_origin,
 * then works on views into the caller's text and copies only what it returns. They differ in
 * strictness: parse_origin ignores a path, origin_ok refuses one, and relay_host accepts any
 * scheme.
 */
#include "desktop/native/relay/relay_origin.hpp"

#include "platform/text.hpp"

#include <boost/asio/ip/address.hpp>

namespace tamboa::relay {

std::string_view trim_origin(std::string_view text) {
  text = text::trim(text);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// After the scheme, "h:8443/x" gives host "h" and port 8443; plain "h" gets 443 for https or 80
// for http.
std::optional<RelayOrigin> parse_origin(std::string_view text) {
  text = trim_origin(text);
  const auto mark = text.find("://");
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = text.substr(0, mark);
  if (scheme != "https" && scheme != "http") return std::nullopt;
  RelayOrigin origin;
  origin.secure = scheme == "https";
  std::string_view authority = text.substr(mark + 3);
  authority = authority.substr(0, authority.find('/'));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  origin.host = std::string(authority);
  origin.port = origin.secure ? 443 : 80;
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos && colon != 0 && colon + 1 < authority.size()) {
    const std::string_view digits = authority.substr(colon + 1);
    bool all_digits = true;
    for (const char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    if (all_digits) {
      // Leading zeros are allowed, so the length alone says nothing.
      std::uint64_t port = 0;
      for (const char c : digits) {
        port = port * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so a long run of digits cannot overflow: "00443" gives 443,
        // and "65536" is refused at its last digit.
        if (port > 65535) return std::nullopt;
      }
      origin.port = static_cast<std::uint16_t>(port);
      origin.host = std::string(authority.substr(0, colon));
    }
  }
  return origin;
}

bool origin_ok(std::string_view text) {
  text = trim_origin(text);
  // The length is measured after trimming, so blanks and trailing slashes around the origin do not
  // count.
  if (text.empty() || text.size() >= 200) return false;
  std::string_view rest;
  if (text.starts_with("https://")) {
    rest = text.substr(8);
  } else if (text.starts_with("http://")) {
    rest = text.substr(7);
  } else {
    return false;
  }
  return !rest.empty() && rest.find_first_of("/ @") == std::string_view::npos;
}

std::optional<std::string> relay_host(std::string_view url) {
  url = trim_origin(url);
  const auto mark = url.find("://");
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view host = url.substr(mark + 3);
  // The path, query and fragment are cut before the "@" is looked for; otherwise "h/a@b" would
  // show "b" as the host.
  host = host.substr(0, host.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // Brackets hold an address literal only; cut at its first ":" it would
  // pass for a name.
  if (text::trim(host).starts_with('[')) return std::nullopt;
  host = host.substr(0, host.find(':'));
  host = text::trim(host);
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  if (host.empty() || text::ascii_lower(host) == "localhost") return std::nullopt;
  boost::system::error_code literal;
  (void)boost::asio::ip::make_address(std::string(host), literal);
  // No error means the text parsed as an IP address, so success here is the refusal.
  if (!literal) return std::nullopt;
  return std::string(host);
}

}  // namespace tamboa::relay
