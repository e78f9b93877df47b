#pragma once
// What an error text from deeper layers may show the user.
#include <string>
#include <string_view>

namespace tamboa::i18n {

// The text itself when it reads as a plain sentence for the user; the
// `err.folder` or `err.save` text in the current language when it names
// the program's folders, files or inner workings, is long, holds a path, a
// control character or is not valid UTF-8. Never fails.
std::string user_error_text(std::string_view text);

}  // namespace tamboa::i18n
