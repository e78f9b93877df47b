#pragma once
// The self-test's probe: one harmless shell command that writes the probe
// text into note.txt inside the test folder, and the two looks at that
// file. None of these report an error: a failure reads as false.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tamboa::selftest {

inline constexpr std::string_view probe_file = "note.txt";
inline constexpr std::string_view probe_text = "tam-boa-ok";

// printf 'tam-boa-ok\n' > '<folder>/note.txt', for /bin/sh. Every single
// quote of the path is written '\'' so the path stays one literal word. A
// path holding a control character is refused: no quoting keeps a line
// break from ending the command in every shell.
platform::Result<std::string> probe_command(const std::filesystem::path& folder);

// Anything named note.txt in the folder (its metadata can be read).
bool probe_exists(const std::filesystem::path& folder);

// note.txt is a regular file of this user and holds the probe text: white
// space around it and ASCII letter case do not matter, anything else does.
bool read_probe(const std::filesystem::path& folder);

// The comparison form of a path: "/" becomes "\", ASCII letters lower
// case, and a leading "\private\" (longer than 8 bytes) becomes "\".
std::string folder_key(std::string_view path);

}  // namespace tamboa::selftest
