#pragma once
// Where the account service is: the built-in endpoint, or in test builds
// the plain-HTTP test base named by TAM_BOA_ACCOUNT_URL.
#include "account/account_reply.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamboa::account {

// The account service this build talks to, set when the program is built
// (TAMBOA_ACCOUNT_ENDPOINT). Empty: the build has no account service, and
// every account feature stays off.
std::string_view built_in_endpoint();

// TAM_BOA_ACCOUNT_URL, trimmed and without trailing "/", when it is the
// test base exactly; otherwise the checked built-in endpoint. The variable
// cannot name any other server.
Result<std::string> base_url();

// The text (the built-in endpoint when none or blank), trimmed and without
// trailing "/", when it is https and does not name this machine; else the
// native text that this copy cannot reach its service.
Result<std::string> validate_base_url(std::optional<std::string_view> text = std::nullopt);

// The same check with the built-in endpoint given.
Result<std::string> check_base_url(std::optional<std::string_view> text, std::string_view built_in);

}  // namespace tamboa::account
