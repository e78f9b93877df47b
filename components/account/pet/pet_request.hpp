#pragma once
// The one way to the account service for the pet: only the pet's routes,
// only with the user's account access token as a bearer token.
#include "account/account_reply.hpp"
#include "account/http/exchange_options.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::account {

// The Secret Service entry that holds the account access token: our
// program's id as the service, "account-token" as the user.
inline constexpr std::string_view TOKEN_SERVICE = "dev.tamboa.desktop";
inline constexpr std::string_view TOKEN_USER = "account-token";

inline constexpr std::string_view PET_CLIENT_REFUSAL = "The pet client only calls the pet account.";

// The seams of a pet request; unset members take the real ones.
struct PetAccess {
  std::function<Result<std::string>()> base_url;        // account::base_url
  std::function<std::optional<std::string>()> token;    // the credential store
  http::ExchangeOptions exchange;
};

// "/pet", "/pet/feed", "/pet/events", "/pet/equipped" and
// "/pet/unlocks/<id>" (1 to 40 of a-z, 0-9 and "-"), exactly.
bool is_pet_route(std::string_view path);

// 1 to 4096 characters, each from "!" to "~".
bool is_sendable_token(std::string_view token);

// The token the user's credential store holds; none when there is none.
std::optional<std::string> account_token();

// The reply, or a failure text. A route, a method or a token (none stored
// included) that does not pass is refused with PET_CLIENT_REFUSAL before
// anything is sent.
ReplyResult pet_request(std::string_view method, std::string_view path, std::optional<std::string_view> body,
                        const PetAccess& access = {});

}  // namespace tamboa::account
