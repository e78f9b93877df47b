/*
 * Checks, table by table, how the text of a relay address is read, and how long the relay waits
 * between connection attempts. The three address functions differ in strictness: parse_origin
 * drops a path but refuses a user part, origin_ok refuses both, and relay_host cuts both away to
 * leave a bare name for display. Each table row stands alone, and the input is printed when a row
 * fails. The wait sequence is the one test here whose object carries state from call to call.
 */
#include "desktop/native/relay/relay_origin.hpp"

#include <gtest/gtest.h>

namespace tamboa::relay {
namespace {

// Text after the last colon counts as a port only when it is all digits with a host before it.
// "008443" reads as 8443 and 65536 is refused, but "84a3" or an empty port stays part of the host,
// with the scheme's default port. The colons inside "[::1]" are not taken for a port separator.
TEST(RelayOriginParse, SchemeAuthorityAndPort) {
  struct Case {
    const char* text;
    std::optional<RelayOrigin> want;
  };
  const Case cases[] = {
      {"https://relay.example.com", RelayOrigin{"relay.example.com", 443, true}},
      {"  https://relay.example.com///  ", RelayOrigin{"relay.example.com", 443, true}},
      {"http://relay.example.com", RelayOrigin{"relay.example.com", 80, false}},
      {"https://relay.example.com:8443", RelayOrigin{"relay.example.com", 8443, true}},
      {"https://relay.example.com:0", RelayOrigin{"relay.example.com", 0, true}},
      {"https://relay.example.com:008443", RelayOrigin{"relay.example.com", 8443, true}},
      {"https://relay.example.com:65535", RelayOrigin{"relay.example.com", 65535, true}},
      {"https://relay.example.com:65536", std::nullopt},
      {"https://relay.example.com:99999", std::nullopt},
      {"https://relay.example.com:", RelayOrigin{"relay.example.com:", 443, true}},
      {"https://:8443", RelayOrigin{":8443", 443, true}},
      {"https://relay.example.com:84a3", RelayOrigin{"relay.example.com:84a3", 443, true}},
      {"https://[::1]", RelayOrigin{"[::1]", 443, true}},
      {"https://[::1]:8443", RelayOrigin{"[::1]", 8443, true}},
      {"https://relay.example.com/api/v1", RelayOrigin{"relay.example.com", 443, true}},
      {"https://relay.example.com?x#y", RelayOrigin{"relay.example.com?x#y", 443, true}},
      {"https://user@relay.example.com", std::nullopt},
      {"https://", std::nullopt},
      {"https:///path", std::nullopt},
      {"HTTPS://relay.example.com", std::nullopt},
      {"wss://relay.example.com", std::nullopt},
      {"relay.example.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_origin(c.text), c.want) << c.text;
  }
}

TEST(RelayOriginParse, TheOriginThePluginMayCarry) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"https://relay.example.com", true},
      {" https://relay.example.com// ", true},
      {"http://relay.example.com:8080", true},
      {"https://relay.example.com/api", false},
      {"https://relay example.com", false},
      {"https://me@relay.example.com", false},
      {"relay.example.com", false},
      {"HTTPS://relay.example.com", false},
      {"https://", false},
      {"", false},
      {"https://" + std::string(191, 'a'), true},   // 199 bytes
      {"https://" + std::string(192, 'a'), false},  // 200 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_ok(c.text), c.ok) << c.text;
  }
}

// User part, port, path, query and fragment are all cut off. Localhost in any case shown here and
// numeric addresses give no host at all, which lets a caller fall back to another name.
TEST(RelayOriginParse, TheHostShownToAPerson) {
  struct Case {
    const char* url;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"https://relay.example.com", "relay.example.com"},
      {"https://me:pw@relay.example.com:8443/api?x#y", "relay.example.com"},
      {"https://relay.example.com?x", "relay.example.com"},
      {"https://relay.example.com#x", "relay.example.com"},
      {" https://relay.example.com/ ", "relay.example.com"},
      {"https://LocalHost:8443", std::nullopt},
      {"https://127.0.0.1", std::nullopt},
      {"https://[::1]:8443", std::nullopt},
      {"https://[fe80::1]", std::nullopt},
      {"relay.example.com", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relay_host(c.url), c.host) << c.url;
  }
}

}  // namespace
}  // namespace tamboa::relay

#include "desktop/native/relay/relay_backoff.hpp"

namespace tamboa::relay {
namespace {

// next() returns the current wait and doubles it for the following call. After 16 the double would
// be 32, which is capped at 30 and stays there until connected() sets the wait back to 1.
TEST(RelayBackoff, DoublesToThirtyAndStartsOverAfterAConnection) {
  Backoff backoff;
  std::vector<unsigned> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(backoff.next());
  EXPECT_EQ(waits, (std::vector<unsigned>{1, 2, 4, 8, 16, 30, 30, 30}));
  backoff.connected();
  EXPECT_EQ(backoff.next(), 1u);
  EXPECT_EQ(backoff.next(), 2u);
}

}  // namespace
}  // namespace tamboa::relay
