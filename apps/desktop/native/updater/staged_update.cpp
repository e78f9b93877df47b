/*
 * Checks packages against a digest and a minisign signature, and keeps the staged one with a JSON
 * record of its file name, digest and signature. verify_and_stage writes the package and then the
 * record; find_staged_update and read_verified_staged start from that record to reach the package
 * again. Because there is a single staged record, record_installed_release copies its digest and
 * signature elsewhere before staging overwrites it. verify_package is the stricter check, which
 * also looks at the version.
 */
#include "desktop/native/updater/staged_update.hpp"

#include "account/util/minisign.hpp"
#include "account/util/sha256.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/updater/manifest.hpp"
#include "desktop/native/updater/release_installer.hpp"
#include "desktop/native/updater/update_files.hpp"
#include "desktop/native/updater/versions.hpp"
#include "platform/json_text.hpp"
#include "platform/posix_io.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace tamboa::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view oldest_kept = "0.1.56";
constexpr std::string_view not_accepted = "update signature was not accepted";
constexpr std::string_view no_match = "update sha256 did not match";

// A missing or non-text value becomes an empty string, which digest_matches never accepts.
std::string text_of(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<nlohmann::json> read_staged_record(const fs::path& config) {
  const auto t = read_text_file(update_file(config, files::staged_record));
  if (!t) return std::nullopt;
  auto doc = json_text::parse(*t);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

}  // namespace

void refuse_line(std::string_view line) {
  platform::write_all(STDERR_FILENO, std::string(line) + "\n");
  diag::append_log(diag::LogFile::dorvel, "update refused: " + std::string(line));
}

std::optional<fs::path> find_staged_update(const fs::path& config) {
  const auto doc = read_staged_record(config);
  if (!doc) return std::nullopt;
  const auto file = doc->find("file");
  if (file == doc->end() || !file->is_string()) return std::nullopt;
  // The recorded name goes through staged_file_name, as it did when staging, and is not joined to
  // the folder as it stands.
  const auto path = update_file(config, staged_file_name(file->get<std::string>()));
  if (!is_plain_file(path)) return std::nullopt;
  return path;
}

bool digest_matches(std::string_view bytes, std::string_view stored, bool trim) {
  const std::string digest = account::util::sha256_hex(bytes);
  const std::string_view expected = trim ? text::trim(stored) : stored;
  // A SHA-256 digest is 64 hex characters. With `trim`, 64 characters and a line break pass this
  // test; without it the length is 65 and they fail.
  if (text::trim(stored).empty() || expected.size() != digest.size()) return false;
  return text::ascii_lower(expected) == digest;
}

std::optional<std::string> verify_package(std::string_view version, std::string_view bytes,
                                          std::string_view stored_digest, std::string_view signature,
                                          const account::util::Ed25519Key& key) {
  const bool signed_ok = account::util::verify_minisign(bytes, signature, key);
  const auto v = text::trim(version);
  // The version test is turned round: it refuses when the oldest kept version is newer than `v`,
  // so 0.1.55 fails and 0.1.56 itself passes.
  if (v.empty() || !signed_ok || is_newer(oldest_kept, v)) return std::nullopt;
  if (!digest_matches(bytes, stored_digest, false)) return std::nullopt;
  return std::string(v);
}

Result<fs::path> verify_and_stage(const UpdateSettings& settings, const fs::path& config, std::string_view candidate,
                                  std::string_view bytes, std::string_view expected_digest,
                                  std::string_view signature) {
  using R = Result<fs::path>;
  // Key, digest and signature are all settled before anything is written, so a refused download
  // leaves the earlier staged package and record alone.
  const auto key = load_public_key(settings);
  if (!key) {
    refuse_line(not_accepted);
    return R(std::unexpect, std::string(not_accepted));
  }
  if (!digest_matches(bytes, expected_digest, true)) {
    refuse_line(no_match);
    return R(std::unexpect, std::string(no_match));
  }
  if (!account::util::verify_minisign(bytes, signature, *key)) {
    refuse_line(not_accepted);
    return R(std::unexpect, std::string(not_accepted));
  }
  // Must run before the staged record is replaced below. Until then that record may still hold the
  // digest and signature of the release now installed, which keep_previous_release needs later.
  record_installed_release(settings, config);
  const std::string name = staged_file_name(candidate);
  const fs::path path = update_file(config, name);
  if (!write_whole(path, bytes)) return R(std::unexpect, "the package could not be staged");
  const std::string record = json_text::ObjectWriter()
                                 .str("file", name)
                                 .str("sha256", account::util::sha256_hex(bytes))
                                 .str("signature", signature)
                                 .finish();
  // Written after the package, so the new record does not name a file that has yet to be written.
  if (!write_whole(update_file(config, files::staged_record), record)) return R(std::unexpect, "the package could not be staged");
  return R(path);
}

// Gives up silently at each obstacle, leaving any earlier installed-release record in place.
void record_installed_release(const UpdateSettings& settings, const fs::path& config) {
  const auto key = load_public_key(settings);
  if (!key) return;
  const auto root = release_root(settings.install_root);
  if (!root) return;
  const auto package = find_installed_package(*root);
  if (!package) return;
  const auto bytes = read_file_bytes(*package);
  const auto doc = read_staged_record(config);
  if (!bytes || !doc) return;
  const auto sha = doc->find("sha256"), sig = doc->find("signature");
  if (sha == doc->end() || !sha->is_string() || sig == doc->end() || !sig->is_string()) return;
  // The staged record may belong to a package that was never installed; its digest then differs
  // from the installed package's and nothing is recorded.
  if (!verify_package(settings.running_version, *bytes, sha->get<std::string>(), sig->get<std::string>(), *key)) {
    return;
  }
  write_whole(update_file(config, files::installed_release),
              json_text::ObjectWriter()
                  .str("sha256", sha->get<std::string>())
                  .str("signature", sig->get<std::string>())
                  .str("version", settings.running_version)
                  .finish());
}

Result<std::string> read_verified_staged(const UpdateSettings& settings, const fs::path& config) {
  using R = Result<std::string>;
  const auto key = load_public_key(settings);
  const auto doc = read_staged_record(config);
  const auto path = find_staged_update(config);
  if (!key || !doc || !path) {
    refuse_line(not_accepted);
    return R(std::unexpect, std::string(not_accepted));
  }
  auto bytes = read_file_bytes(*path);
  // Unlike the refusals around it, a read failure is only returned, not logged through
  // refuse_line.
  if (!bytes) return R(std::unexpect, "the staged package could not be read");
  if (!digest_matches(*bytes, text_of(*doc, "sha256"), true) ||
      !account::util::verify_minisign(*bytes, text_of(*doc, "signature"), *key)) {
    refuse_line(not_accepted);
    return R(std::unexpect, std::string(not_accepted));
  }
  // Hands back the very bytes that were checked, so the caller need not open the file again, when
  // it could have changed.
  return R(std::move(*bytes));
}

}  // namespace tamboa::updater
