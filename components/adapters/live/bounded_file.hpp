#pragma once
// Reading small files that an agent owns or a payload names. Only a regular
// file is read, never through a symbolic link in its last component and
// never past a size limit; anything else is simply no content.
#include <cstddef>
#include <optional>
#include <string>

namespace tamboa::live {

std::optional<std::string> read_bounded_file(const std::string& path, std::size_t limit);

// The real path of an existing folder; none for relative paths, paths with
// NUL bytes and anything that is not a folder.
std::optional<std::string> real_folder(const std::string& path);

}  // namespace tamboa::live
