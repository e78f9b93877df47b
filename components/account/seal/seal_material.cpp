#include "account/seal/seal_material.hpp"

#include "bridge/diag/config_dir.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/replace_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <span>

namespace tamboa::account {
namespace {

constexpr std::size_t key_bytes = 32;

std::string hex(std::span<const unsigned char> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The key's bytes when the file holds exactly one key; none when it is
// missing, a link, or of another size.
std::optional<std::array<unsigned char, key_bytes>> read_key(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<unsigned char, key_bytes + 1> buf{};
  std::size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != key_bytes) return std::nullopt;
  std::array<unsigned char, key_bytes> key{};
  std::copy_n(buf.begin(), key_bytes, key.begin());
  return key;
}

// Two callers in this process never make two keys; another process that
// makes one first wins the exclusive rename, and its key is read back.
std::mutex key_guard;

}  // namespace

std::vector<std::string> seal_material(const std::filesystem::path& config) {
  const std::lock_guard hold(key_guard);
  if (config.empty() || platform::create_private_dirs(config.string())) return {std::string()};
  const std::string path = (config / SEAL_KEY_FILE).string();
  if (const auto kept = read_key(path)) return {hex(*kept)};

  std::array<unsigned char, key_bytes> fresh{};
  platform::fill_random(fresh);
  const std::string bytes(reinterpret_cast<const char*>(fresh.data()), fresh.size());
  if (::access(path.c_str(), F_OK) == 0 || errno != ENOENT) {
    // Damaged (or a link): replaced whole, never written through.
    if (platform::write_private_file(path, bytes)) return {std::string()};
    return {hex(fresh)};
  }
  const std::string staged = path + ".new-" + platform::random_hex(8);
  if (platform::write_private_file(staged, bytes)) return {std::string()};
  const auto placed = platform::rename_no_replace(staged, path);
  ::unlink(staged.c_str());
  if (!placed) return {hex(fresh)};
  if (const auto theirs = read_key(path)) return {hex(*theirs)};
  return {std::string()};
}

std::vector<std::string> seal_material() {
  const auto folder = diag::config_dir();
  return seal_material(folder ? *folder : std::filesystem::path());
}

}  // namespace tamboa::account
