/*
 * Decides from the text alone whether an address is an http or https one with a host; nothing is
 * looked up or opened. The whole string first passes a character check, then the scheme and "//"
 * are taken off and the authority is cut out. What follows its user part goes to one of two host
 * checks, chosen by a leading bracket.
 */
#include "desktop/native/windows/web_address.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "platform/text.hpp"

namespace tamboa::windows {
namespace {

constexpr std::array<std::string_view, 2> web_schemes = {"http", "https"};

// These range checks do not depend on the locale, and bytes from 0x80 up fail them whether char is
// signed or not.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_unreserved(char c) {
  return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool is_sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
bool is_gen_delim(char c) { return std::string_view(":/?#[]@").find(c) != std::string_view::npos; }

// Every byte is one RFC 3986 allows and each "%" starts an escape.
bool uses_uri_characters(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // Both hex digits must lie inside the string: "%4" at the very end is refused, "%41" passes
      // and is stepped over whole.
      if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
      i += 2;
      continue;
    }
    if (!is_unreserved(c) && !is_sub_delim(c) && !is_gen_delim(c)) return false;
  }
  return true;
}

bool is_scheme(std::string_view scheme) {
  const std::string lowered = text::ascii_lower(scheme);
  // The entire scheme has to match, so "HTTPS" is accepted and "httpx" is not.
  return std::find(web_schemes.begin(), web_schemes.end(), lowered) != web_schemes.end();
}

// An empty port passes, because all_of is true for an empty range.
bool is_port(std::string_view port) { return std::all_of(port.begin(), port.end(), is_digit); }

// "[" IPv6 or future address "]", optionally ":" port.
bool is_ip_literal_host(std::string_view hostport) {
  const std::size_t close = hostport.find(']');
  // The caller has seen "[" at position 0, so a "]" at position 1 means empty brackets.
  if (close == std::string_view::npos || close < 2) return false;
  const std::string_view inside = hostport.substr(1, close - 1);
  const bool plain =
      std::all_of(inside.begin(), inside.end(), [](char c) { return is_hex(c) || c == ':' || c == '.'; });
  if (!plain) return false;
  const std::string_view rest = hostport.substr(close + 1);
  return rest.empty() || (rest.front() == ':' && is_port(rest.substr(1)));
}

// A name or IPv4 address, optionally ":" port.
bool is_name_host(std::string_view hostport) {
  const std::size_t colon = hostport.find(':');
  // Without a colon the count is npos and the host is the whole text. With "example.com:1:2" the
  // port is "1:2", which is_port refuses.
  const std::string_view host = hostport.substr(0, colon);
  if (host.empty()) return false;
  // "%" needs no further look here, as the check over the whole address has already proved its
  // escapes complete.
  const bool name = std::all_of(host.begin(), host.end(),
                                [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == '%'; });
  if (!name) return false;
  return colon == std::string_view::npos || is_port(hostport.substr(colon + 1));
}

}  // namespace

bool is_web_address(std::string_view address) {
  // This comes first because the steps below rely on it: spaces, control characters, backslashes
  // and non-ASCII bytes are ruled out everywhere, path and query included.
  if (!uses_uri_characters(address)) return false;
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || !is_scheme(address.substr(0, colon))) return false;
  std::string_view rest = address.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);

  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  const std::string_view hostport = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (at != std::string_view::npos && authority.substr(0, at).find_first_of("[]") != std::string_view::npos) {
    return false;
  }
  // An IPv6 address holds colons of its own, so it must not reach the name check, which splits at
  // the first one.
  if (hostport.starts_with("[")) return is_ip_literal_host(hostport);
  return is_name_host(hostport);
}

}  // namespace tamboa::windows
