/*
 * Writes and removes the marker files through which a running program asks the next start to
 * install a staged update. Staging writes its marker only after the key, the open card and the
 * package have been checked, in that order; the removal functions are used once the request is
 * settled.
 */
#include "desktop/native/updater/install_on_restart.hpp"

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/updater/staged_update.hpp"
#include "desktop/native/updater/update_files.hpp"

namespace tamboa::updater {

namespace fs = std::filesystem;

namespace {

// The result is an error text, so an empty optional means success, including when the file was not
// there.
std::optional<std::string> removed_or_fail(const fs::path& path) {
  if (remove_if_file(path)) return std::nullopt;
  return i18n::tr("upd.fail");
}

}  // namespace

fs::path install_on_restart_path(const fs::path& config) { return update_file(config, files::install_on_restart); }

std::optional<std::string> stage_install(const UpdateSettings& settings, const fs::path& config, bool card_open) {
  if (!load_public_key(settings)) {
    refuse_line("update signature was not accepted");
    return i18n::tr("upd.fail");
  }
  if (card_open) return i18n::tr("upd.waitCard");
  if (!read_verified_staged(settings, config)) return i18n::tr("upd.fail");
  if (!write_whole(install_on_restart_path(config), "1")) return i18n::tr("upd.fail");
  return std::nullopt;
}

std::optional<std::string> clear_install_on_restart(const fs::path& config) {
  return removed_or_fail(install_on_restart_path(config));
}

std::optional<std::string> take_install_deferred(const fs::path& config) {
  return removed_or_fail(update_file(config, files::install_deferred));
}

bool take_announce(const fs::path& config) {
  const auto path = update_file(config, files::announce_queued);
  // Removal also succeeds for a missing file, so presence is tested first; the last test confirms
  // that the notice cannot be taken twice.
  return is_plain_file(path) && remove_if_file(path) && !is_plain_file(path);
}

}  // namespace tamboa::updater
