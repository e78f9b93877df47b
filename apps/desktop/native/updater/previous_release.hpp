#pragma once
// The package of the installed release kept in `updates/previous` for a
// later rollback, checked (digest and signature) every time it is used.
#include "desktop/native/updater/update_settings.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace tamboa::updater {

// Keeps a verified copy of the installed release's package, or removes a
// stale one; the "upd.fail" text when a write failed.
std::optional<std::string> keep_previous_release(const UpdateSettings& settings, const std::filesystem::path& config);

// The kept release's trimmed version when its package verifies.
std::optional<std::string> read_previous_release(const UpdateSettings& settings, const std::filesystem::path& config);

// The kept package's bytes, verified once, with its version.
struct KeptRelease {
  std::string version;
  std::string bytes;
};
std::optional<KeptRelease> read_kept_release(const UpdateSettings& settings, const std::filesystem::path& config);

}  // namespace tamboa::updater
