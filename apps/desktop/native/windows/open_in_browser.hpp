#pragma once
// Opening a web page in the user's browser.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::windows {

// Nothing when the address went to the default browser; the `err.pageOpen`
// text in the current language when it is no web address (nothing is
// started then) or no browser took it.
std::optional<std::string> open_in_browser(std::string_view address);

// The same through `open_uri` in place of the desktop's opener (tests
// record what would have been opened).
using UriOpener = std::function<bool(const std::string& uri)>;
std::optional<std::string> open_in_browser(std::string_view address, const UriOpener& open_uri);

}  // namespace tamboa::windows
