/*
 * Passes an accepted web address to an opener and turns any refusal into a translated message.
 */
#include "desktop/native/windows/open_in_browser.hpp"

#include "desktop/native/i18n/current_language.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/windows/web_address.hpp"
#include "platform/open_uri.hpp"

namespace tamboa::windows {

std::optional<std::string> open_in_browser(std::string_view address) {
  return open_in_browser(address, [](const std::string& uri) { return platform::open_uri(uri); });
}

std::optional<std::string> open_in_browser(std::string_view address, const UriOpener& open_uri) {
  // The order matters: the opener runs only after the address is accepted, and an empty opener
  // counts as a failure instead of throwing.
  if (is_web_address(address) && open_uri && open_uri(std::string(address))) return std::nullopt;
  return i18n::translate(i18n::current_language(), "err.pageOpen");
}

}  // namespace tamboa::windows
