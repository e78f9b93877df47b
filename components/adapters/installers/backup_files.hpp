#pragma once
// Writing an agent file with a backup first: the old content copied to a
// time-stamped backup (the three newest kept per file), or, for a file the
// program creates, a created marker, so that a restore can put back the
// newest backup or remove the created file again.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "adapters/installers/answer.hpp"
#include "adapters/installers/profile_error.hpp"
#include "platform/replace_file.hpp"

namespace tamboa::profile {

// Agent files and backups are read whole up to this size.
inline constexpr std::size_t agent_file_limit = 16u << 20;

// The whole file, links followed; the empty text when it cannot be read.
std::string agent_file_text(const std::filesystem::path& path);

// The marker's name: the backup's with ".tamboa-created-" for
// ".tamboa-backup-".
std::filesystem::path created_marker_for(const std::filesystem::path& backup);

// Copies the file to the backup (0600, replacing one of that name), then
// drops the oldest backups of that file in the folder until three remain.
// Created markers do not count.
std::error_code copy_to_backup(const std::filesystem::path& path, const std::filesystem::path& backup);

// A non-empty text replaces (or creates) the file; the empty text removes
// it. Answers the backup path, or the created marker's path for a file
// that did not exist. A symbolic link is written through to the user's
// file it leads to; a link that cannot be, or that the empty text would
// remove, is refused with the reason.
// Why the file must not be written through a symbolic link, or nothing.
// A file the program writes or removes as a whole (`whole_file`) is never
// a link: removing it would drop the user's link.
installers::Failure link_refusal(const std::filesystem::path& path, bool whole_file);

ProfileResult<std::filesystem::path> write_with_backup(const std::filesystem::path& path,
                                                       const std::filesystem::path& backup, std::string_view new_text,
                                                       const platform::ReplaceOptions& options = {});

// Appends every entry of the folder named "<name>.tamboa-backup-..." or
// "<name>.tamboa-created-...".
void collect_backups(const std::filesystem::path& folder, const std::string& name,
                     std::vector<std::filesystem::path>& found);

// The newest backup or created marker of the file, from its own folder and
// its backup folder.
std::optional<std::filesystem::path> find_backups(const std::filesystem::path& config_dir,
                                                  const std::filesystem::path& path);

// Whether a created marker of the file exists: the program made the file.
bool has_created_marker(const std::filesystem::path& config_dir, const std::filesystem::path& path);

// Puts the chosen entry back: a created marker removes the file (and the
// marker); a backup's bytes replace the file (the backup stays).
ProfileResult<std::filesystem::path> restore_from(const std::filesystem::path& path,
                                                  const std::filesystem::path& chosen);

}  // namespace tamboa::profile

namespace tamboa::backup {

// Backs an existing file up and writes the new text whole; no created
// marker for a new file. Nothing on success, else the failure's text.
installers::Failure backup_existing(const std::filesystem::path& config_dir, const std::filesystem::path& path,
                                    std::string_view new_text);

}  // namespace tamboa::backup
