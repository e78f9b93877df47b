#pragma once
// Which addresses may go to the system browser.
#include <string_view>

namespace tamboa::windows {

// An absolute http or https address with a host, written in the characters
// RFC 3986 allows (no blank, control character, backslash or raw non-ASCII
// byte; "%" only before two hex digits). Anything else could start a local
// program (file:, custom schemes) or read differently in the browser.
bool is_web_address(std::string_view address);

}  // namespace tamboa::windows
