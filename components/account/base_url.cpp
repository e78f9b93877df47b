/*
 * Settles the base address for account calls, or gives an error text. The environment can only
 * select the plain-HTTP test form; otherwise the address goes through check_base_url, which
 * demands https and a host that is not local.
 */
#include "account/base_url.hpp"

#include "account/http/endpoint.hpp"
#include "account/http/test_form.hpp"
#include "account/native_text.hpp"
#include "platform/text.hpp"

#include <cstdlib>

namespace tamboa::account {
namespace {

constexpr std::string_view https_scheme = "https://";

// The host of an address after its scheme: up to the first "/", "?", ":"
// or "#", or inside the brackets of a bracketed one.
std::string_view host_of(std::string_view rest) {
  // Brackets come off and a port is dropped: "[::1]:8080/x" gives "::1". With no closing bracket,
  // the rest of the text is taken.
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    return rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  }
  return rest.substr(0, rest.find_first_of("/?:#"));
}

}  // namespace

std::string_view built_in_endpoint() { return TAMBOA_ACCOUNT_ENDPOINT; }

Result<std::string> base_url() {
  const char* value = std::getenv("TAM_BOA_ACCOUNT_URL");
  if (value != nullptr) {
    const std::string_view raw(value);
    const auto form = http::plain_http_test_form();
    // A set variable that does not match the test form is not an error: its value is dropped and
    // validate_base_url decides.
    if (form && text::valid_utf8(raw) == raw && http::trim_base(raw) == *form) {
      return Result<std::string>(std::string(*form));
    }
  }
  return validate_base_url();
}

Result<std::string> validate_base_url(std::optional<std::string_view> text) {
  return check_base_url(text, built_in_endpoint());
}

Result<std::string> check_base_url(std::optional<std::string_view> text, std::string_view built_in) {
  // Blank text counts as absent, but text that fails the check below gives an error, not the
  // built-in address.
  std::string_view chosen = text && !text::is_blank(*text) ? *text : built_in;
  chosen = http::trim_base(chosen);
  if (chosen.starts_with(https_scheme) && !http::is_local_host(host_of(chosen.substr(https_scheme.size())))) {
    return Result<std::string>(std::string(chosen));
  }
  return Result<std::string>(std::unexpect, native_text(BASE_URL_TEXT_KEY, BASE_URL_TEXT_ENGLISH));
}

}  // namespace tamboa::account
