/*
 * Stores one crash report as crash.txt, replacing the earlier one only when the new text is
 * complete. write_crash_line works with stack buffers and system calls and never touches the heap,
 * so it does not depend on the allocator after a crash; write_crash_file is the ordinary entry,
 * which copies its text first. Failures are silent.
 */
#include "desktop/native/crash/crash_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace tamboa::app {
namespace {

// The 64 spare bytes hold what is added to the folder: "/crash.txt", a dot, at most 24 digits,
// ".tmp" and the terminator make 40.
constexpr std::size_t path_room = PATH_MAX + 64;

// Appends `text` to `out` (of room `path_room`); false when it does not fit.
bool append(char* out, std::size_t& used, const char* text, std::size_t size) {
  // The extra 1 is the terminator. A refused append leaves buffer and length unchanged.
  if (used + size + 1 > path_room) return false;
  for (std::size_t i = 0; i < size; ++i) out[used + i] = text[i];
  used += size;
  out[used] = '\0';
  return true;
}

bool append(char* out, std::size_t& used, const char* text) {
  std::size_t size = 0;
  while (text[size] != '\0') ++size;
  return append(out, used, text, size);
}

bool append_number(char* out, std::size_t& used, unsigned long value) {
  char digits[24];
  std::size_t n = 0;
  // Runs at least once, so 0 gives "0". Digits come out last first: 407 is stored as 7, 0, 4 and
  // turned round below.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && n < sizeof digits);
  char forward[24];
  for (std::size_t i = 0; i < n; ++i) forward[i] = digits[n - 1 - i];
  return append(out, used, forward, n);
}

// mkdir for every prefix of the folder; an existing one is fine.
void make_folders(char* folder, std::size_t size) {
  // Starting at 1 skips the leading slash: "/a/b" makes "/a", then "/a/b". Results are ignored,
  // since a missing folder shows when the file is opened.
  for (std::size_t i = 1; i <= size; ++i) {
    if (i < size && folder[i] != '/') continue;
    const char kept = folder[i];
    folder[i] = '\0';
    ::mkdir(folder, 0700);
    folder[i] = kept;
  }
}

bool blank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
  }
  return true;
}

}  // namespace

void write_crash_line(const char* folder, const char* line, std::size_t size) noexcept {
  if (folder == nullptr || folder[0] == '\0' || line == nullptr) return;
  char dir[path_room];
  std::size_t dir_used = 0;
  if (!append(dir, dir_used, folder)) return;
  while (dir_used > 1 && dir[dir_used - 1] == '/') dir[--dir_used] = '\0';
  make_folders(dir, dir_used);

  char target[path_room];
  std::size_t target_used = 0;
  char temp[path_room];
  std::size_t temp_used = 0;
  // The thread id keeps two crashing threads from writing into the same temporary file.
  const auto tid = static_cast<unsigned long>(::syscall(SYS_gettid));
  if (!append(target, target_used, dir, dir_used) || !append(target, target_used, "/crash.txt") ||
      !append(temp, temp_used, target, target_used) || !append(temp, temp_used, ".") ||
      !append_number(temp, temp_used, tid) || !append(temp, temp_used, ".tmp")) {
    return;
  }
  ::unlink(temp);
  // O_EXCL insists on a new file, so a file or link that reappears after the unlink is not written
  // through.
  const int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t written = 0;
  bool ok = true;
  // A write may take only part of the text; the loop continues from there and retries after a
  // signal.
  while (written < size) {
    const ssize_t n = ::write(fd, line + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  // The rename swaps the file in one step, so a reader sees the old report or the whole new one.
  if (!ok || ::rename(temp, target) != 0) ::unlink(temp);
}

void write_crash_file(const std::filesystem::path& folder, std::string_view line) {
  if (blank(line)) return;
  const std::string text(line);
  write_crash_line(folder.c_str(), text.data(), text.size());
}

}  // namespace tamboa::app
