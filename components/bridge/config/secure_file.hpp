#pragma once
// Whole-file reads and writes for the configuration folder. A written file
// is new, 0600 from the moment it exists, and replaces the old one by
// rename, so readers never see half a file and others never see a secret.
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/config/error.hpp"

namespace tamboa::config {

// Creates or replaces the file with exactly these bytes.
[[nodiscard]] Status write_file(const std::filesystem::path& path, std::string_view bytes);

// Lets only the current user read and write the file: it must be a regular
// file (not a link) that belongs to this user, and its mode becomes 0600.
[[nodiscard]] Status restrict_to_user(const std::filesystem::path& path);

// The whole content of a regular file.
// Our own small files; anything larger is refused rather than read.
inline constexpr std::size_t max_read = 16u << 20;
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace tamboa::config
