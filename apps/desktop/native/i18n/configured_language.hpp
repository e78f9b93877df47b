#pragma once
// The language the user chose in the settings document.
#include <string>

namespace tamboa::i18n {

// The text of `general.language` in the configuration folder's "ui.json",
// or "system" when the folder, the file, the object or a text value is
// missing, or the file is not JSON (a byte-order mark or a NUL byte
// included, as the settings loader has it). Read anew on every call, so a
// saved change applies to the next looked-up text.
//
// Reads the file itself: the settings library answers in these texts, and
// its loader (which also writes migrations back) is no step for every
// looked-up text.
std::string configured_language();

}  // namespace tamboa::i18n
