/*
 * Reads and writes the updater's small state files below the config folder's "updates". Reads go
 * through read_file_bytes and writes through write_whole, which creates the folder first, so no
 * caller has to prepare it. The readers built on top turn an unusable file into none, zero or a
 * fresh value, which lets callers go on without an error path.
 */
#include "desktop/native/updater/update_files.hpp"

#include "platform/random.hpp"
#include "platform/replace_file.hpp"
#include "platform/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace tamboa::updater {

namespace fs = std::filesystem;

fs::path updates_dir(const fs::path& config) { return config / "updates"; }
fs::path update_file(const fs::path& config, std::string_view name) { return updates_dir(config) / name; }

std::optional<std::string> read_file_bytes(const fs::path& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so a link
  // counts as unreadable.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Asking about the open descriptor, not the path, means the file that is checked is the same one
  // that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::optional<std::string> read_text_file(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes || text::valid_utf8(*bytes) != *bytes) return std::nullopt;
  return bytes;
}

bool write_whole(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return false;
  platform::ReplaceOptions options;
  // A file created here can be read and written by its owner only.
  options.new_file_mode = 0600;
  return !platform::replace_file(path.string(), bytes, options);
}

// lstat doesn't follow links, so a symbolic link isn't plain even when it points to a regular
// file; remove_if_file then leaves it in place and reports true.
bool is_plain_file(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool remove_if_file(const fs::path& path) {
  if (!is_plain_file(path)) return true;
  // ENOENT means the file vanished between the check and the unlink, which is the wanted end
  // state.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::uint64_t parse_last_check(std::string_view raw) {
  std::string_view s = text::trim(raw);
  // One plus is dropped, so " +42" reads as 42, while "+" alone and "++5" both read as 0.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently. With value
    // 1844674407370955161, digit 5 still fits and gives the 64-bit maximum, while digit 6 returns
    // 0.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

std::uint64_t read_last_check(const fs::path& path) {
  const auto t = read_text_file(path);
  return t ? parse_last_check(*t) : 0;
}

void write_last_check(const fs::path& path, std::uint64_t unix_seconds) {
  write_whole(path, std::to_string(unix_seconds));
}

std::optional<std::string> read_skip_version(const fs::path& config) {
  const auto t = read_text_file(update_file(config, files::skip_version));
  if (!t) return std::nullopt;
  const auto trimmed = text::trim(*t);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string install_id(const fs::path& config) {
  const auto path = update_file(config, files::install_id);
  if (const auto t = read_text_file(path)) {
    const auto trimmed = text::trim(*t);
    if (!trimmed.empty() && trimmed.size() <= 80) return std::string(trimmed);
  }
  // Random, not derived from anything about this computer or its user.
  std::string id = platform::random_hex(16);
  // Until a write succeeds, each call makes a different id, as there is nothing to read back.
  write_whole(path, id);
  return id;
}

void append_app_log(const fs::path& config, std::string_view line) {
  const auto path = update_file(config, files::app_log);
  std::string t = read_text_file(path).value_or("");
  // A log holding "a" without a line feed would otherwise run into the new line: adding "b" gives
  // two lines, not "ab".
  if (!t.empty() && !t.ends_with('\n')) t += '\n';
  t += line;
  t += '\n';
  write_whole(path, t);
}

}  // namespace tamboa::updater
