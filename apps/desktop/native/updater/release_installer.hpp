#pragma once
// The per-user release installer: a package is a .tar.gz of the program
// folder with a VERSION file at its top. Releases live in
// `<root>/releases/<version>/`, `<root>/current` is a symbolic link to the
// one that runs, switched with one rename, and each release keeps the
// package it came from beside its folder (`<version>.tar.gz`) for a later
// rollback. No root rights, no system installer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::updater {

inline constexpr std::string_view program_file = "tam-boa-desktop";
inline constexpr std::string_view version_file = "VERSION";

// What the system installer's exit codes become here.
enum class InstallOutcome : std::uint8_t {
  success,
  success_needs_restart,  // installed, but the session must restart first (never given by this backend)
  failure,
};

struct InstallResult {
  InstallOutcome outcome = InstallOutcome::failure;
  std::string version;  // the package's own VERSION, when it was read
  std::string detail;   // why it failed, for the update log
  // The package itself is unacceptable (trying again cannot help), as
  // against a folder or file that could not be written.
  bool refused = false;
};

struct InstallLimits {
  std::uint64_t unpacked_bytes = std::uint64_t{512} << 20;  // all entries together
  std::uint64_t entries = 20000;
};

// `$XDG_DATA_HOME/TamBoa` (or the given root).
std::optional<std::filesystem::path> release_root(const std::optional<std::filesystem::path>& configured);

// The VERSION text inside the package (trimmed), or none.
std::optional<std::string> package_version(std::string_view package);

// Unpacks into a fresh folder, checks the package's own VERSION, moves it to
// releases/<version>, keeps the package beside it, then switches `current`.
// Without `allow_older` the version must be newer than `running`; with it
// (a rollback) it must equal `expected_version`. The release that runs is
// never removed. Refused: absolute names, "..", links leaving the release
// folder, hard links, devices, fifos, sockets, and anything over the limits.
InstallResult install_package(const std::filesystem::path& root, std::string_view package,
                              std::string_view running, bool allow_older = false,
                              std::string_view expected_version = {}, const InstallLimits& limits = {});

// The package the running release (`current`) came from, when it is kept.
std::optional<std::filesystem::path> find_installed_package(const std::filesystem::path& root);

// `<root>/current/tam-boa-desktop` when it is a regular file.
std::optional<std::filesystem::path> current_program(const std::filesystem::path& root);

}  // namespace tamboa::updater
