/*
 * Changes an agent's file so that the change can be undone, and undoes it. write_with_backup
 * leaves either a copy of the old content or, for a file that was not there, a created marker;
 * find_backups picks the newest of both kinds, and restore_from tells them apart by name alone. A
 * copy is written back, while a marker means that undoing is deleting the file. Backups are
 * searched for beside the file as well as in the backup folder, since the start-up sweep may not
 * have moved them yet.
 */
#include "adapters/installers/backup_files.hpp"

#include <algorithm>

#include "adapters/installers/backup.hpp"
#include "platform/files.hpp"
#include "platform/link_target.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::profile {
namespace {

namespace fs = std::filesystem;

// Both infixes end in the dash after which backup_sort_key reads the number, and they differ so
// that a prefix search can tell copies from markers.
constexpr std::string_view backup_infix = ".tamboa-backup-";
constexpr std::string_view created_infix = ".tamboa-created-";
constexpr std::size_t backups_kept = 3;

std::error_code errno_code(int err) { return {err, std::generic_category()}; }

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

platform::ReadBytes read_whole(const fs::path& p) {
  return platform::read_regular_file(p.string(), {.limit = agent_file_limit, .follow_link = true});
}

// Counts only copies of this one name in this one folder; created markers and the backups of other
// files sharing the folder are left alone.
void keep_newest(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> backups;
  std::error_code ec;
  const std::string prefix = name + std::string(backup_infix);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) backups.push_back(it->path());
  }
  if (backups.size() <= backups_kept) return;
  std::stable_sort(backups.begin(), backups.end(), [](const fs::path& a, const fs::path& b) {
    const auto ka = backup::backup_sort_key(a), kb = backup::backup_sort_key(b);
    // Equal stamps fall back to the path, so the choice of what to delete does not depend on
    // listing order.
    return ka != kb ? ka < kb : a < b;
  });
  // The oldest come first: with five backups, i = 0 and i = 1 are removed and the last three stay.
  for (std::size_t i = 0; i + backups_kept < backups.size(); ++i) fs::remove(backups[i], ec);
}

}  // namespace

// An unreadable or missing file gives the same empty text as an empty one, so callers cannot tell
// these apart here.
std::string agent_file_text(const fs::path& path) {
  auto read = read_whole(path);
  return read.error == 0 ? std::move(read.bytes) : std::string();
}

fs::path created_marker_for(const fs::path& backup) {
  std::string name = backup.filename().string();
  if (name.empty()) name = "file";
  // The number is kept, so "hooks.json.tamboa-backup-1700" becomes
  // "hooks.json.tamboa-created-1700" and sorts at the same moment. The search resumes after each
  // replacement.
  for (auto at = name.find(backup_infix); at != std::string::npos; at = name.find(backup_infix, at)) {
    name.replace(at, backup_infix.size(), created_infix);
    at += created_infix.size();
  }
  return backup.parent_path() / name;
}

std::error_code copy_to_backup(const fs::path& path, const fs::path& backup) {
  if (auto err = platform::create_private_dirs(backup.parent_path().string())) return err;
  const auto read = read_whole(path);
  if (read.error != 0) return errno_code(read.error);
  // Agent settings can hold tokens: the copy is for this user only.
  if (auto err = platform::write_private_file(backup.string(), read.bytes)) return err;
  // Old backups are pruned only once the new copy is written, so a failed copy costs none of them.
  keep_newest(backup.parent_path(), path.filename().string());
  return {};
}

// No value means the path may be changed. With whole_file set, even a link that could be written
// through is refused, because removing the path would take away the link and not the file behind
// it.
installers::Failure link_refusal(const fs::path& path, bool whole_file) {
  std::error_code ec;
  if (whole_file && fs::is_symlink(path, ec)) {
    return "the file is a symbolic link, and Tam Boa writes and removes files of its own only as plain "
           "files, so it was left untouched";
  }
  auto through = platform::link_target(path.string());
  if (!through.refusal.empty()) return std::move(through.refusal);
  return std::nullopt;
}

// Empty new_text means delete the file, not empty it. The returned path is the one to hand to
// restore_from: the backup, or the marker when the file was newly created. Deleting a file that is
// already missing succeeds, and the returned backup path then names nothing that this call wrote.
ProfileResult<fs::path> write_with_backup(const fs::path& path, const fs::path& backup, std::string_view new_text,
                                          const platform::ReplaceOptions& options) {
  using R = ProfileResult<fs::path>;
  // The link is the user's: written through, never replaced or removed.
  if (auto refused = link_refusal(path, new_text.empty())) return R(std::unexpect, ProfileError::refused(*refused));
  if (new_text.empty()) {
    if (!file_exists(path)) return R(backup);
    if (auto err = copy_to_backup(path, backup)) return R(std::unexpect, ProfileError::file(err));
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) return R(std::unexpect, ProfileError::file(ec));
    return R(backup);
  }
  // A bare file name has no parent folder to create, so an error for the empty path is ignored.
  if (auto err = platform::create_private_dirs(path.parent_path().string()); err && !path.parent_path().empty()) {
    return R(std::unexpect, ProfileError::file(err));
  }
  if (!file_exists(path)) {
    if (auto err = backup::atomic_write(path, new_text, options)) return R(std::unexpect, ProfileError::file(err));
    // The marker comes after the file, so a failed write leaves no marker claiming that the file
    // was created here.
    const fs::path marker = created_marker_for(backup);
    if (auto err = platform::create_private_dirs(marker.parent_path().string())) return R(std::unexpect, ProfileError::file(err));
    if (auto err = platform::write_private_file(marker.string(), "created\n")) return R(std::unexpect, ProfileError::file(err));
    return R(marker);
  }
  if (auto err = copy_to_backup(path, backup)) return R(std::unexpect, ProfileError::file(err));
  if (auto err = backup::atomic_write(path, new_text, options)) {
    // Puts the old bytes back as a best effort; the caller still gets the error of the first
    // write, not of this one.
    if (file_exists(backup)) {
      const auto saved = read_whole(backup);
      if (saved.error == 0) backup::atomic_write(path, saved.bytes);
    }
    return R(std::unexpect, ProfileError::file(err));
  }
  return R(backup);
}

// Appends to what found already holds, so the order of calls matters to find_backups. A folder
// that cannot be listed adds nothing.
void collect_backups(const fs::path& folder, const std::string& name, std::vector<fs::path>& found) {
  std::error_code ec;
  const std::string backup_prefix = name + std::string(backup_infix);
  const std::string created_prefix = name + std::string(created_infix);
  std::vector<fs::path> here;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.starts_with(backup_prefix) || entry.starts_with(created_prefix)) here.push_back(it->path());
  }
  // Listing order is the file system's; names make it the same every run.
  std::sort(here.begin(), here.end());
  found.insert(found.end(), here.begin(), here.end());
}

std::optional<fs::path> find_backups(const fs::path& config_dir, const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty()) return std::nullopt;
  std::vector<fs::path> found;
  if (path.has_parent_path()) collect_backups(path.parent_path(), name, found);
  collect_backups(backup::backup_folder(config_dir, path), name, found);
  if (found.empty()) return std::nullopt;
  // The sort is stable, so among equal stamps the one collected last wins: the backup folder over
  // the file's own folder, and within a folder a marker over a copy, as "created" sorts after
  // "backup".
  std::stable_sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return backup::backup_sort_key(a) < backup::backup_sort_key(b);
  });
  return found.back();
}

bool has_created_marker(const fs::path& config_dir, const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty()) return false;
  std::vector<fs::path> found;
  if (path.has_parent_path()) collect_backups(path.parent_path(), name, found);
  collect_backups(backup::backup_folder(config_dir, path), name, found);
  return std::any_of(found.begin(), found.end(), [](const fs::path& p) {
    return p.filename().string().find(created_infix) != std::string::npos;
  });
}

ProfileResult<fs::path> restore_from(const fs::path& path, const fs::path& chosen) {
  using R = ProfileResult<fs::path>;
  std::error_code ec;
  if (chosen.filename().string().find(created_infix) != std::string::npos) {
    if (file_exists(path)) {
      fs::remove(path, ec);
      if (ec) return R(std::unexpect, ProfileError::file(ec));
    }
    // The marker goes only after the file is gone, so a failed removal can be tried again. A copy,
    // unlike a marker, stays in place after a restore.
    fs::remove(chosen, ec);
    return R(chosen);
  }
  const auto saved = read_whole(chosen);
  if (saved.error != 0) return R(std::unexpect, ProfileError::file(errno_code(saved.error)));
  // Backups are private copies; a script put back where none is left must
  // stay runnable.
  platform::ReplaceOptions options;
  if (saved.bytes.starts_with("#!")) options.new_file_mode = 0755;
  if (auto err = backup::atomic_write(path, saved.bytes, options)) return R(std::unexpect, ProfileError::file(err));
  return R(chosen);
}

}  // namespace tamboa::profile

namespace tamboa::backup {

// Simpler than write_with_backup: empty text writes an empty file, no marker records a new file,
// and a failed write is not rolled back. A failed backup stops the write.
installers::Failure backup_existing(const std::filesystem::path& config_dir, const std::filesystem::path& path,
                                    std::string_view new_text) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    if (auto err = profile::copy_to_backup(path, backup_path(config_dir, path))) return err.message();
  }
  if (auto err = atomic_write(path, new_text)) return err.message();
  return std::nullopt;
}

}  // namespace tamboa::backup
