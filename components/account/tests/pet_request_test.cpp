// The pet's one way to the account: the admitted routes and tokens, and a
// refusal that sends nothing.
#include "account/pet/pet_request.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace tamboa::account {
namespace {

TEST(PetRequest, RouteAllowList) {
  const std::string forty(40, 'a'), forty_one(41, 'a');
  // Fixed routes have to match whole and in lower case, so a trailing slash or a query is refused.
  // After /pet/unlocks/ comes one segment of 1 to 40 characters, in which capitals, dots,
  // underscores and further slashes are refused.
  const std::pair<std::string, bool> rows[] = {
      {"/pet", true},
      {"/pet/feed", true},
      {"/pet/events", true},
      {"/pet/equipped", true},
      {"/pet/unlocks/hello-wave", true},
      {"/pet/unlocks/a1-b2", true},
      {"/pet/unlocks/" + forty, true},
      {"/pet/unlocks/" + forty_one, false},
      {"/pet/unlocks/", false},
      {"/pet/unlocks/Hello", false},
      {"/pet/unlocks/..", false},
      {"/pet/unlocks/a/b", false},
      {"/pet/unlocks/a_b", false},
      {"/pet/../v1/diag", false},
      {"/pet/", false},
      {"/pets", false},
      {"/Pet", false},
      {"/pet?x=1", false},
      {"pet", false},
      {"", false},
      {"/v1/feedback", false},
  };
  for (const auto& [path, admitted] : rows) EXPECT_EQ(is_pet_route(path), admitted) << path;
}

TEST(PetRequest, TokenCheck) {
  std::string every_printable;
  // 33 to 126 is printable ASCII without the blank, 94 characters. The loop ends with c at 127,
  // which still fits a signed char.
  for (char c = 33; c <= 126; ++c) every_printable += c;
  // Lengths from 1 to 4096 pass. The nul row states its length of 4, since the literal alone would
  // end at "nul" and be admitted.
  const std::pair<std::string, bool> rows[] = {
      {"a", true},
      {every_printable, true},
      {std::string(4096, 'x'), true},
      {std::string(4097, 'x'), false},
      {"", false},
      {"with space", false},
      {"tab\t", false},
      {std::string("nul\0", 4), false},
      {"del\x7f", false},
      {"é", false},
      {"line\n", false},
  };
  for (const auto& [token, sendable] : rows) EXPECT_EQ(is_sendable_token(token), sendable) << token.size();
}

TEST(PetRequest, RefusedBeforeAnythingIsSent) {
  // A base no request could ever reach: a refusal must come first.
  std::atomic<int> resolved{0};
  PetAccess access;
  access.base_url = [] { return Result<std::string>("https://account.test"); };
  // Counts address lookups. A connection needs an address first, so a count of zero shows that
  // nothing went out.
  access.exchange.resolve = [&](const std::string&, std::uint16_t) {
    ++resolved;
    return std::optional<http::ResolvedAddress>();
  };
  struct Row {
    const char* what;
    const char* method;
    const char* path;
    std::optional<std::string> token;
  };
  const Row rows[] = {
      {"a path outside the pet", "GET", "/v1/diag", "tok"},
      {"a method of its own", "DELETE", "/pet", "tok"},
      {"a lower-case method", "get", "/pet", "tok"},
      {"no token stored", "GET", "/pet", std::nullopt},
      {"an empty token", "GET", "/pet", ""},
      {"a token with a blank", "GET", "/pet", "a b"},
  };
  for (const Row& row : rows) {
    access.token = [token = row.token] { return token; };
    const auto reply = pet_request(row.method, row.path, std::nullopt, access);
    // The text is the same for a bad route, method or token, so a caller cannot tell them apart by
    // it.
    EXPECT_EQ(reply.error(), "The pet client only calls the pet account.") << row.what;
  }
  EXPECT_EQ(resolved.load(), 0);

  // An admitted request is handed on (and here fails to resolve).
  access.token = [] { return std::optional<std::string>("tok"); };
  EXPECT_FALSE(pet_request("GET", "/pet", std::nullopt, access));
  // The single lookup shows that the rows above were stopped by the checks and not by an unusable
  // access object.
  EXPECT_EQ(resolved.load(), 1);
}

TEST(PetRequest, ABaseFailureComesBackUnchanged) {
  PetAccess access;
  access.base_url = [] { return Result<std::string>(std::unexpect, "no account service"); };
  access.token = [] { return std::optional<std::string>("tok"); };
  // /pets is not an admitted route either, so this text shows that the base is asked for first and
  // its error wins over the refusal.
  EXPECT_EQ(pet_request("GET", "/pets", std::nullopt, access).error(), "no account service");
}

}  // namespace
}  // namespace tamboa::account
