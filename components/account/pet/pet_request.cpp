/*
 * Stands between the pet code and the shared HTTP layer. A call resolves the base address, fetches
 * the token, then tests route, method and token together; http::request runs only when all of them
 * pass. The checks keep no state, so they can also be called on their own.
 */
#include "account/pet/pet_request.hpp"

#include "account/base_url.hpp"
#include "account/http/request.hpp"
#include "platform/secret_store.hpp"

#include <array>

namespace tamboa::account {
namespace {

constexpr std::array<std::string_view, 4> fixed_routes = {"/pet", "/pet/feed", "/pet/events", "/pet/equipped"};
constexpr std::string_view unlocks_prefix = "/pet/unlocks/";
constexpr std::size_t unlock_id_max = 40;
constexpr std::size_t token_max = 4096;

bool is_unlock_id_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

bool is_pet_route(std::string_view path) {
  for (const auto route : fixed_routes) {
    if (path == route) return true;
  }
  if (!path.starts_with(unlocks_prefix)) return false;
  const std::string_view id = path.substr(unlocks_prefix.size());
  // "/pet/unlocks/" with nothing after it stops here; a further slash, a "?" or a capital letter
  // fails the character test below.
  if (id.empty() || id.size() > unlock_id_max) return false;
  for (const char c : id) {
    if (!is_unlock_id_char(c)) return false;
  }
  return true;
}

bool is_sendable_token(std::string_view token) {
  if (token.empty() || token.size() > token_max) return false;
  for (const char c : token) {
    // This leaves out spaces, line breaks and other controls, which could split or end a header
    // line, and bytes outside ASCII, whether char is signed or not.
    if (c < '!' || c > '~') return false;
  }
  return true;
}

std::optional<std::string> account_token() { return platform::read_secret(TOKEN_SERVICE, TOKEN_USER); }

ReplyResult pet_request(std::string_view method, std::string_view path, std::optional<std::string_view> body,
                        const PetAccess& access) {
  const auto base = access.base_url ? access.base_url() : base_url();
  // The base address's own error goes back as it is, before the token is looked up.
  if (!base) return ReplyResult(std::unexpect, base.error());
  const auto token = access.token ? access.token() : account_token();
  const bool method_known = method == "GET" || method == "PUT" || method == "POST";
  if (!is_pet_route(path) || !method_known || !token || !is_sendable_token(*token)) {
    return ReplyResult(std::unexpect, std::string(PET_CLIENT_REFUSAL));
  }
  return http::request(*base, method, path, body.value_or(std::string_view()), *token, access.exchange);
}

}  // namespace tamboa::account
