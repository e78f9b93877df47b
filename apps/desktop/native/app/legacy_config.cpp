/*
 * Moves bridge.json from the former configuration folder into the current one, or puts the former
 * file out of the way. migrate picks the case, and the file helpers return nothing on success or
 * an error text, which migrate_legacy_config writes as one line on standard error. A later run
 * finds no former file and stops at migrate's first check.
 */
#include "desktop/native/app/legacy_config.hpp"

#include "bridge/config/stored_bridge.hpp"
#include "platform/files.hpp"
#include "platform/places.hpp"
#include "platform/posix_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;

// A failed metadata query counts as absent.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow a link, so a link whose target is gone still counts as present.
  return fs::exists(fs::symlink_status(path, ec));
}

std::string error_text(const std::string& what, const fs::path& path, const std::error_code& ec) {
  return what + " " + path.string() + ": " + ec.message();
}

// A file that is already gone is no error: fs::remove then leaves ec clear.
std::optional<std::string> remove_file(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) return error_text("cannot delete", path, ec);
  return std::nullopt;
}

std::optional<std::string> rename_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return error_text("cannot rename", from, ec);
  return std::nullopt;
}

// The copy holds the token: written like every credential, 0600 from the start.
std::optional<std::string> copy_then_delete(const fs::path& from, const fs::path& to) {
  auto read = platform::read_regular_file(from.string(), {.limit = 1u << 20, .follow_link = true});
  if (read.error != 0) return error_text("cannot read", from, std::error_code(read.error, std::generic_category()));
  // The former file is deleted only after the copy was written; a failed read or write leaves it
  // for the next start.
  if (auto ec = platform::write_private_file(to.string(), read.bytes)) return error_text("cannot write", to, ec);
  return remove_file(from);
}

std::optional<std::string> migrate(const fs::path& config, const fs::path& former_folder) {
  const fs::path current = config / config::stored_bridge_file;
  const fs::path former = former_folder / config::stored_bridge_file;
  if (!path_exists(former)) return std::nullopt;
  // A current file is not overwritten. An existing retired file is kept too, because a rename
  // would replace it; the former file is deleted instead.
  if (path_exists(current)) {
    const fs::path retired = former_folder / migrated_file_name;
    return path_exists(retired) ? remove_file(former) : rename_file(former, retired);
  }
  // The rename below needs the target's folder to exist.
  if (auto ec = platform::create_private_dirs(config.string())) return error_text("cannot create", config, ec);
  // A rename fails across file systems, for instance. Its error text is dropped, and only an error
  // of the copy is reported.
  if (!rename_file(former, current)) return std::nullopt;
  return copy_then_delete(former, current);
}

}  // namespace

std::optional<fs::path> legacy_folder() {
  const auto base = platform::config_base();
  if (!base) return std::nullopt;
  return *base / legacy_folder_name;
}

void migrate_legacy_config(const fs::path& config) { migrate_legacy_config(config, legacy_folder()); }

void migrate_legacy_config(const fs::path& config, const std::optional<fs::path>& former) {
  if (!former) return;
  if (const auto error = migrate(config, *former)) {
    platform::write_all(STDERR_FILENO, std::string(legacy_error_prefix) + " " + *error + "\n");
  }
}

}  // namespace tamboa::app
