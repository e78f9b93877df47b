#pragma once
// Backups of agent files and the whole-file replacement every change goes
// through. Every backup lands in one persistent root, "backups" in the
// configuration folder, in a folder per agent label that the writer and
// the start-up sweep derive by the same rule, so a restore finds what the
// sweep moved.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/replace_file.hpp"
#include "platform/clock.hpp"

namespace tamboa::backup {

using SortKey = unsigned __int128;

// A fresh ".<name>.tamboa-tmp-<random>" beside the target: unique, so two
// writers of one file never share (or install) each other's half-written
// bytes, and still caught by the sweep's "tamboa-tmp" rule.
std::filesystem::path temp_sibling(const std::filesystem::path& target);

// ".<name>.tamboa-old" beside the target: the aside copy that a run of an
// older two-rename replacement could leave behind when it was killed.
std::filesystem::path aside_copy(const std::filesystem::path& target);

// Replaces the target with exactly these bytes in one rename(2), keeping
// its permission bits (a new file gets options.new_file_mode). A symbolic
// link is written through to the user's file it leads to (refused with
// EPERM otherwise), so the link stays. The error is the failing step's;
// the temporary sibling never outlives a call.
std::error_code atomic_write(const std::filesystem::path& target, std::string_view bytes,
                             platform::ReplaceOptions options = {});

// The agent label of the files in a folder: the first folder name, walking
// up, that is not empty, "plugins", "config", "hooks" or "Hooks" once its
// leading dots are dropped (so ~/.gemini/hooks gives "gemini").
std::string backup_label(const std::filesystem::path& folder);

// <configuration folder>/backups.
std::filesystem::path backup_root(const std::filesystem::path& config_dir);

// <backup root>/<label of the file's folder>.
std::filesystem::path backup_folder(const std::filesystem::path& config_dir, const std::filesystem::path& file);

// <backup folder>/<name>.tamboa-backup-<Unix ms>; computed, not created.
std::filesystem::path backup_path(const std::filesystem::path& config_dir, const std::filesystem::path& file,
                                  std::chrono::system_clock::time_point now = platform::wall_time_point());

// The number after the last "-" of the name; 0 when there is none (oldest).
SortKey backup_sort_key(const std::filesystem::path& backup);

// Moves every aside copy in the folder back to its name when that name is
// missing. Run before anything else reads the folder at start.
void restore_aside_copies(const std::filesystem::path& folder);

// Start-up clean-up of an agent's folder: aside copies put back first, then
// empty "tamboa" files and temporary siblings deleted, backups and created
// markers moved into the backup folder of that folder. Failures ignored.
void sweep_agent_folders(const std::filesystem::path& config_dir, const std::filesystem::path& folder);

}  // namespace tamboa::backup
