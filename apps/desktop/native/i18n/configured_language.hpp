#pragma once
// The language the user chose in the settings document.
#include <string>

namespace tamboa::i18n {

// The text of `general.language` in the configuration folder's "ui.json",
// or "system" when the folder, the file, the object or a text value is
// missing, or the file is not JSON. Read anew on every call, so a saved
// change applies to the next looked-up text.
//
// Reads the file itself for now; the settings loader is meant to take this
// over.
std::string configured_language();

}  // namespace tamboa::i18n
