#pragma once
// The updater's small state files in `<config>/updates`: each written
// whole, each counting as absent when missing, unreadable or not UTF-8.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::updater {

namespace files {
inline constexpr std::string_view last_check = "last-check";
inline constexpr std::string_view install_id = "install-id";
inline constexpr std::string_view skip_version = "skip-version";
inline constexpr std::string_view notified_version = "notified-version";
inline constexpr std::string_view staged_record = "sha256.json";
inline constexpr std::string_view installed_release = "installed-release.json";
inline constexpr std::string_view previous = "previous";
inline constexpr std::string_view previous_package = "installer.tar.gz";
inline constexpr std::string_view previous_meta = "meta.json";
inline constexpr std::string_view install_on_restart = "install-on-restart";
inline constexpr std::string_view install_deferred = "install-deferred";
inline constexpr std::string_view announce_queued = "announce-queued";
inline constexpr std::string_view install_failures = "install-failures";
inline constexpr std::string_view previous_exe = "previous-exe";
inline constexpr std::string_view update_wait = "update-wait";
inline constexpr std::string_view app_log = "app.log";
inline constexpr std::string_view update_check = "update-check.json";
}  // namespace files

std::filesystem::path updates_dir(const std::filesystem::path& config);
std::filesystem::path update_file(const std::filesystem::path& config, std::string_view name);

// The whole file as UTF-8 text; none when missing, unreadable or not UTF-8.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// The whole file's bytes; none when it cannot be read or is not a regular file.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// Creates the file's folder with its parents, then writes the file whole
// (through a temporary file and a rename). False on any failure.
bool write_whole(const std::filesystem::path& path, std::string_view bytes);

bool is_plain_file(const std::filesystem::path& path);

// Removes the file when it is a regular file; false only when it is there
// and cannot be removed.
bool remove_if_file(const std::filesystem::path& path);

// updates/last-check: trimmed, an optional "+", then only digits within 64
// bits; anything else, or no file, reads as 0 (never checked).
std::uint64_t parse_last_check(std::string_view text);
std::uint64_t read_last_check(const std::filesystem::path& path);
void write_last_check(const std::filesystem::path& path, std::uint64_t unix_seconds);

// updates/skip-version trimmed; none when absent or blank.
std::optional<std::string> read_skip_version(const std::filesystem::path& config);

// updates/install-id trimmed when it is 1 to 80 bytes; otherwise a fresh
// random id, written there (a failed write still gives the id).
std::string install_id(const std::filesystem::path& config);

// Appends one line to updates/app.log, adding the line feed a last line lacks.
void append_app_log(const std::filesystem::path& config, std::string_view line);

}  // namespace tamboa::updater
