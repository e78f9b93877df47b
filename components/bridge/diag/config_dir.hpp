#pragma once
// Where both programs keep their files. Resolved on every call so a change
// of the environment applies at once; nothing here creates anything.
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace tamboa::diag {

// TAM_BOA_CONFIG_DIR when set and not empty (used as given), else the XDG
// configuration base plus "TamBoa". A relative folder is never used: without
// an absolute one there is no configuration folder.
std::optional<std::filesystem::path> config_dir();

// TAM_BOA_LOG_DIR when set and not empty, else the configuration folder's
// "logs"; again only an absolute folder.
std::optional<std::filesystem::path> log_dir();

// Creates the folder and its missing parents, each new one 0700.
std::error_code create_private_dirs(const std::filesystem::path& folder);

// Whether the text begins with a drive F: location ("f:\" or "F:/" ...).
bool is_drive_f_path(std::optional<std::string_view> text);

}  // namespace tamboa::diag
