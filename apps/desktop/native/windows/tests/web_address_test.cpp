/*
 * Checks the address test against a table of accepted and refused strings, with no browser or
 * network involved. The accepted rows cover letter case, ports, IP literals, a user part and the
 * allowed punctuation; the refused ones vary the scheme, slashes, host, port, escapes and stray
 * bytes.
 */
#include "desktop/native/windows/web_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamboa::windows {
namespace {

TEST(WebAddress, AcceptsOnlyHttpAndHttpsWithAHost) {
  // Many refused rows differ from an accepted one in a single detail, so a failure points at one
  // rule: an empty port as in "example.com:" passes, while "80a" does not. The row with a NUL
  // needs its explicit length, since a plain literal would stop there; 21 keeps the 20 visible
  // characters and the NUL but not the "x".
  const std::vector<std::pair<std::string, bool>> rows = {
      {"https://example.com", true},
      {"https://example.com/", true},
      {"http://example.com/path?q=1&r=a%20b#top", true},
      {"HTTPS://Example.COM/x", true},
      {"https://twitter.com/intent/tweet?text=Hello%0Aworld%21", true},
      {"https://example.com:8443/x", true},
      {"https://example.com:/x", true},
      {"http://127.0.0.1:8080/", true},
      {"http://[::1]:8080/", true},
      {"https://[2001:db8::1]/", true},
      {"https://user@example.com/", true},
      {"https://example.com/a(b)*!$'+,;=~_-.:@/", true},
      {"https://example.com?x", true},
      {"https://example.com#x", true},

      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"tamboa-test://open", false},
      {"mailto:someone@example.com", false},
      {"ftp://example.com/", false},
      {"httpx://example.com/", false},
      {"https:example.com", false},
      {"https:/example.com", false},
      {"https:\\\\example.com", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"https://:443/", false},
      {"https://user@/", false},
      {"https://example.com:80a/", false},
      {"https://example.com:1:2/", false},
      {"https://[::1/", false},
      {"https://[]/", false},
      {"https://[v1.x]/", false},
      {"https://ex[a]mple.com/", false},
      {"https://example.com/\nfile:///etc/passwd", false},
      {"https://example.com/\r", false},
      {"https://example.com/a b", false},
      {" https://example.com/", false},
      {"https://example.com/\t", false},
      {"https://example.com/%", false},
      {"https://example.com/%zz", false},
      {"https://example.com/%4", false},
      {"https://example.com/\\..\\", false},
      {"https://example.com/\"onclick", false},
      {"https://example.com/<script>", false},
      {"https://exämple.com/", false},
      {std::string("https://example.com/\0x", 21), false},
      {"", false},
      {":", false},
      {"//example.com/", false},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the quotes make an empty address or a
  // trailing space visible in the message.
  for (const auto& [address, accepted] : rows)
    EXPECT_EQ(is_web_address(address), accepted) << "'" << address << "'";
}

}  // namespace
}  // namespace tamboa::windows
