#pragma once
// Opening a web page in the user's browser.
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::windows {

// Nothing when the address went to the default browser; the `err.pageOpen`
// text in the current language when it is no web address (nothing is
// started then) or no browser took it.
std::optional<std::string> open_in_browser(std::string_view address);

}  // namespace tamboa::windows
