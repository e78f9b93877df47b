#pragma once
// The language the native texts are shown in right now.
#include <string_view>

namespace tamboa::i18n {

// The configured language when it names a code of the table, else the
// system's, else English. Resolved anew on every call.
std::string_view current_language();

}  // namespace tamboa::i18n
