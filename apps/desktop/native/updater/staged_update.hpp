#pragma once
// The update waiting in the configuration folder's `updates` folder: the
// package that sha256.json names, and the checks every package passes
// before it is staged, marked, kept or installed.
#include "account/util/ed25519.hpp"
#include "desktop/native/updater/update_settings.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::updater {

// A refusal: one line on standard error and in dorvel.log.
void refuse_line(std::string_view line);

// The staged package's path, or none.
std::optional<std::filesystem::path> find_staged_update(const std::filesystem::path& config);

// The digest of `bytes` equals the stored text: as long as it, letters in
// any case. `trim` trims the stored text first.
bool digest_matches(std::string_view bytes, std::string_view stored, bool trim);

// The trimmed version when the signature verifies, the version is not
// older than 0.1.56 and the stored digest (untrimmed) matches.
std::optional<std::string> verify_package(std::string_view version, std::string_view bytes,
                                          std::string_view stored_digest, std::string_view signature,
                                          const account::util::Ed25519Key& key);

// Checks the downloaded bytes (digest, then signature) and writes them with
// sha256.json; the path of the staged file, or the refusal, which is also
// written to standard error and the update log.
Result<std::filesystem::path> verify_and_stage(const UpdateSettings& settings, const std::filesystem::path& config,
                                               std::string_view candidate, std::string_view bytes,
                                               std::string_view expected_digest, std::string_view signature);

// Writes updates/installed-release.json when the installed release's kept
// package verifies against the sha256.json staged before.
void record_installed_release(const UpdateSettings& settings, const std::filesystem::path& config);

// Reads the staged file once and checks it against sha256.json and the
// key: its exact bytes, or the refusal.
Result<std::string> read_verified_staged(const UpdateSettings& settings, const std::filesystem::path& config);

}  // namespace tamboa::updater
