/*
 * Runs the request gate's helpers over small inputs: which peer addresses and Authorization
 * headers pass, how folder paths are normalised and compared, and how text is made fit for a log
 * line.
 */
#include "bridge/server/request_gate.hpp"

#include <gtest/gtest.h>

namespace tamboa::server {
namespace {

TEST(RequestGate, OnlyLoopbackPeersPass) {
  const std::pair<const char*, bool> rows[] = {
      {"127.0.0.1", true},     {"127.5.6.7", true},  {"::1", true},
      {"::ffff:127.0.0.1", false},  // the mapped form does not count
      {"192.168.1.20", false}, {"10.0.0.1", false}, {"::", false}, {"0:0:0:0:0:0:0:2", false},
      {"", false},            {"localhost", false},
  };
  for (const auto& [address, loopback] : rows) EXPECT_EQ(peer_is_loopback(address), loopback) << address;
}

TEST(RequestGate, AuthorizationIsExactlyBearerAndTheToken) {
  const std::string token(64, 'a');
  const std::string right = "Bearer " + token;
  using Headers = std::vector<std::string>;
  EXPECT_TRUE(authorized(token, Headers{right}));
  EXPECT_TRUE(authorized(token, Headers{right, "junk"}));
  // The near misses vary the scheme's case, the spacing, the last character and the length, so a
  // comparison by prefix or without regard to case would be caught.
  const Headers refused[] = {
      {},
      {"bearer " + token},
      {"Bearer  " + token},
      {"junk", right},  // only the first header counts
      {"Bearer " + std::string(63, 'a') + "b"},
      {"Bearer " + token + "a"},
      {"Bearer " + std::string(63, 'a') + "\x7f"},
      {"Bearer"},
  };
  for (const auto& headers : refused) EXPECT_FALSE(authorized(token, headers)) << (headers.empty() ? "" : headers[0]);
  EXPECT_TRUE(authorized("", Headers{"Bearer "}));
  EXPECT_FALSE(authorized("", Headers{"Bearer x"}));
}

TEST(RequestGate, PathKeysAndSeparators) {
  EXPECT_EQ(normalize_separators("  C:/Work/Repo//  "), "c:\\work\\repo");
  // A path made of separators alone keeps one of them instead of becoming empty.
  EXPECT_EQ(normalize_separators("\\\\"), "\\");
  EXPECT_EQ(normalize_separators("/"), "\\");
  EXPECT_EQ(path_key("  /home/me/app "), "/home/me/app");
  // A control character voids the whole key; it is not simply removed.
  EXPECT_EQ(path_key("a\tb"), "");
  EXPECT_EQ(path_key("a\xC2\x85" "b"), "");  // U+0085 is a control character
  // Overlong input is cut to 1024 bytes, not refused.
  EXPECT_EQ(path_key(std::string(1100, 'x')).size(), 1024u);
}

TEST(RequestGate, PathWithin) {
  // "C:\Workshop" starts with the text "C:\Work" but no separator follows, so it is outside. An
  // empty folder contains nothing, and an empty path lies in nothing.
  const std::tuple<const char*, const char*, bool> rows[] = {
      {"C:\\Work", "c:/work", true},      {"C:\\Work", "C:\\Work\\app", true},
      {"C:\\Work", "C:\\Workshop", false}, {"C:\\Work\\", "c:\\work\\x", true},
      {"", "c:\\work", false},            {"c:\\work", "", false},
      {"/home/me", "/home/me/app", true}, {"/home/me", "/home/meow", false},
  };
  for (const auto& [folder, path, inside] : rows) EXPECT_EQ(path_within(folder, path), inside) << folder << " " << path;
}

TEST(RequestGate, LogSafeText) {
  // The carriage return and the line feed each become a space, while the tab disappears.
  EXPECT_EQ(log_safe_text("a\r\nb\tc", 10), "a  bc");
  // The cut at 2 falls on a space made from the line break, and that trailing space is not kept.
  EXPECT_EQ(log_safe_text("a\r\nb\tc", 2), "a");
  // The limit counts characters, not bytes: the two kept here take three bytes.
  EXPECT_EQ(log_safe_text("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
  // A byte that is not valid UTF-8 becomes U+FFFD, which is three bytes long.
  EXPECT_EQ(log_safe_text("x\xFFy", 5), "x\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace tamboa::server
