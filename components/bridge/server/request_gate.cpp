/*
 * Decides from text alone whether a peer is local and a request carries the token, and builds the
 * forms in which paths are compared and texts are logged. Both checks refuse what they cannot
 * read. path_key keeps case and separators, while path_within normalises both sides itself, so it
 * takes keys and raw paths alike.
 */
#include "bridge/server/request_gate.hpp"

#include <arpa/inet.h>

#include <cstdint>

#include "platform/text.hpp"

namespace tamboa::server {

bool peer_is_loopback(std::string_view address) {
  const std::string text(address);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
    return IN6_ARE_ADDR_EQUAL(&v6, &loopback);
  }
  return false;
}

bool authorized(std::string_view token, const std::vector<std::string>& authorization) {
  if (authorization.empty()) return false;
  const std::string_view value = authorization.front();
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (!(u == '\t' || (u >= 32 && u <= 126))) return false;
  }
  constexpr std::string_view scheme = "Bearer ";
  // Equal lengths are settled here, which lets the loop below index `given` by the token's
  // positions.
  if (value.size() < scheme.size() || value.substr(0, scheme.size()) != scheme ||
      value.size() != scheme.size() + token.size()) {
    return false;
  }
  const std::string_view given = value.substr(scheme.size());
  // Differing bits are gathered without an early exit, so the loop always runs over the whole
  // token.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return diff == 0;
}

std::string normalize_separators(std::string_view path) {
  std::string key(text::trim(path));
  for (char& c : key) {
    if (c == '/') c = '\\';
  }
  while (key.size() > 1 && key.back() == '\\') key.pop_back();
  return text::ascii_lower(key);
}

std::string path_key(std::string_view path) {
  const std::string_view t = text::trim(path);
  // next_char moves `pos` on, so the loop has no step of its own.
  for (std::size_t pos = 0; pos < t.size();) {
    if (text::is_control(text::next_char(t, pos))) return "";
  }
  return std::string(text::clip_chars(t, 1024));
}

bool path_within(std::string_view folder, std::string_view path) {
  std::string f = normalize_separators(folder);
  const std::string p = normalize_separators(path);
  if (f.empty() || p.empty()) return false;
  if (f == p) return true;
  // The closing separator makes the match end at a folder boundary: "c:\work\" does not begin
  // "c:\workshop". The root "\" already has one.
  if (f.back() != '\\') f += '\\';
  return p.starts_with(f);
}

std::string log_safe_text(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size() && count < limit;) {
    const char32_t c = text::next_char(text, pos);
    if (c == '\r' || c == '\n') {
      out += ' ';
    } else if (text::is_control(c)) {
      // A dropped character does not use up the limit.
      continue;
    } else {
      text::append_utf8(out, c);  // the same bytes, but a broken byte as U+FFFD, never raw
    }
    ++count;
  }
  return std::string(text::trim(out));
}

}  // namespace tamboa::server
