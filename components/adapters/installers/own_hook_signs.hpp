#pragma once
// Whether a text or a file carries the program's hook at all, in any form
// an earlier or the current version wrote.
#include <filesystem>
#include <string_view>

namespace tamboa::install {

// The older request forms: "/hook/claude", or "127.0.0.1" with "/hook".
bool text_has_old_request_form(std::string_view text);

// The program's hook command, the older request forms, or the opening
// marker of the program's blocks; byte-exact substring tests.
bool text_has_own_hook(std::string_view text);

// An existing regular file whose text has the signs, or a Grok
// "tam-boa.json" holding nothing but the program's hooks (blank included).
bool file_has_own_hook(const std::filesystem::path& path);

}  // namespace tamboa::install
