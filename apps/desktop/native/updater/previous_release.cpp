/*
 * Copies the installed release's package into the `previous` folder and reads it back when a
 * rollback needs it. keep_previous_release takes digest and signature from the installed-release
 * record, checks the package beside the current release against them, then writes the package and
 * a small metadata file. read_kept_release repeats those checks from the metadata alone, so it
 * does not depend on the installed-release record. read_previous_release is the same read with the
 * bytes dropped.
 */
#include "desktop/native/updater/previous_release.hpp"

#include "account/util/sha256.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/updater/release_installer.hpp"
#include "desktop/native/updater/staged_update.hpp"
#include "desktop/native/updater/update_files.hpp"
#include "platform/json_text.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::updater {

namespace fs = std::filesystem;

namespace {

fs::path previous_dir(const fs::path& config) { return update_file(config, files::previous); }

// A missing folder is not an error here, and other removal errors are ignored.
void remove_previous(const fs::path& config) {
  std::error_code ec;
  fs::remove_all(previous_dir(config), ec);
}

bool nonempty_text(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace

std::optional<std::string> keep_previous_release(const UpdateSettings& settings, const fs::path& config) {
  const auto key = load_public_key(settings);
  // Without a key nothing can be judged, so an existing copy stays as it is. The same holds below
  // when no installed package is found. An empty result therefore means "no write failed", not "a
  // copy was kept".
  if (!key) return std::nullopt;
  const auto t = read_text_file(update_file(config, files::installed_release));
  const auto record = t ? json_text::parse(*t) : std::nullopt;
  // A record lacking either text cannot vouch for a package, so the older copy is dropped as well.
  if (!record || !record->is_object() || !nonempty_text(*record, "sha256") || !nonempty_text(*record, "signature")) {
    remove_previous(config);
    return std::nullopt;
  }
  const auto root = release_root(settings.install_root);
  const auto package = root ? find_installed_package(*root) : std::nullopt;
  if (!package) return std::nullopt;
  const auto bytes = read_file_bytes(*package);
  if (!bytes) return i18n::tr("upd.fail");
  const std::string digest = account::util::sha256_hex(*bytes);
  const std::string signature = (*record)["signature"].get<std::string>();
  if (!digest_matches(*bytes, (*record)["sha256"].get<std::string>(), false) ||
      !verify_package(settings.running_version, *bytes, digest, signature, *key)) {
    remove_previous(config);
    return std::nullopt;
  }
  // The old folder is cleared before writing so that an earlier package is not paired with new
  // metadata.
  remove_previous(config);
  std::error_code ec;
  fs::create_directories(previous_dir(config), ec);
  if (ec) return i18n::tr("upd.fail");
  if (!write_whole(previous_dir(config) / files::previous_package, *bytes)) return i18n::tr("upd.fail");
  const auto meta = json_text::ObjectWriter()
                        .str("sha256", digest)
                        .str("signature", signature)
                        .str("version", settings.running_version)
                        .finish();
  // Written last: if the package write fails, there is no new metadata and read_kept_release finds
  // nothing.
  if (!write_whole(previous_dir(config) / files::previous_meta, meta)) return i18n::tr("upd.fail");
  return std::nullopt;
}

std::optional<KeptRelease> read_kept_release(const UpdateSettings& settings, const fs::path& config) {
  const auto key = load_public_key(settings);
  if (!key) return std::nullopt;
  const auto t = read_text_file(previous_dir(config) / files::previous_meta);
  const auto meta = t ? json_text::parse(*t) : std::nullopt;
  if (!meta || !meta->is_object()) return std::nullopt;
  const auto v = meta->find("version"), s = meta->find("sha256"), g = meta->find("signature");
  if (v == meta->end() || !v->is_string() || s == meta->end() || !s->is_string() || g == meta->end() ||
      !g->is_string()) {
    return std::nullopt;
  }
  auto bytes = read_file_bytes(previous_dir(config) / files::previous_package);
  if (!bytes) return std::nullopt;
  // The version stored at keep time is used, not the running one, which may have changed since.
  auto version = verify_package(v->get<std::string>(), *bytes, s->get<std::string>(), g->get<std::string>(), *key);
  if (!version) return std::nullopt;
  return KeptRelease{std::move(*version), std::move(*bytes)};
}

std::optional<std::string> read_previous_release(const UpdateSettings& settings, const fs::path& config) {
  auto kept = read_kept_release(settings, config);
  if (!kept) return std::nullopt;
  return kept->version;
}

}  // namespace tamboa::updater
