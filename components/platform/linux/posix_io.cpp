/*
 * Owns raw descriptors and gives blocking-style reads and writes on top of them. write_all and
 * read_up_to carry on after EINTR and short transfers, and wait in poll when a non-blocking
 * descriptor is not ready. The two file helpers open with O_NONBLOCK, so a FIFO cannot hang the
 * open, and then use fstat on the open descriptor to accept only regular files.
 */
#include "platform/posix_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace tamboa::platform {
namespace {

bool wait_ready(int fd, short events) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Hang-up or error: the next read or write reports it.
    return true;
  }
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Leaving -1 in the source keeps a single owner, so the number is closed once.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Hands back the result of close, which can carry a late write error that the destructor would
// drop. Setting fd_ to -1 keeps the destructor from closing the number again.
int UniqueFd::release_close() {
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc;
}

// Fills closed slots among 0, 1 and 2, so a file opened later cannot take one of those numbers and
// receive output meant for a standard stream.
void hold_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) ::close(null);
  }
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

// A result below bytes.size() means the writing stopped early; callers compare the two.
std::size_t write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A non-blocking descriptor (a stream the caller inherited that way)
    // is waited on as a blocking one would be.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_ready(fd, POLLOUT)) continue;
      break;
    }
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

UniqueFd open_append_regular(const std::string& path, bool follow_link) {
  if (path.empty() || path.find('\0') != std::string::npos) return UniqueFd();
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW);
  UniqueFd fd(::open(path.c_str(), flags, 0600));
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  return fd;
}

bool append_line_whole(int fd, std::string_view line) {
  const std::size_t done = write_all(fd, line);
  if (done == line.size()) return true;
  if (done > 0) {
    // O_APPEND put our bytes at the end; take them back if they are still last.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat now {};
    // Cuts back only while the file still ends where this write ended. With 100 bytes before and
    // 30 of 50 written, end is 130 and the file returns to 100.
    if (end >= static_cast<off_t>(done) && ::fstat(fd, &now) == 0 && now.st_size == end) {
      (void)!::ftruncate(fd, end - static_cast<off_t>(done));
    }
  }
  return false;
}

ReadBytes read_up_to(int fd, std::size_t limit) {
  ReadBytes out;
  std::array<char, 8192> buf{};
  while (out.bytes.size() < limit) {
    // The loop condition keeps this above zero, so a read of 0 bytes means end of file.
    const std::size_t want = std::min(buf.size(), limit - out.bytes.size());
    const ssize_t n = ::read(fd, buf.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_ready(fd, POLLIN)) continue;
      out.error = errno;
      break;
    }
    if (n < 0) {
      out.error = errno;
      break;
    }
    if (n == 0) break;
    out.bytes.append(buf.data(), static_cast<std::size_t>(n));
  }
  return out;
}

ReadBytes read_regular_file(const std::string& path, const FileOptions& options) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (options.follow_link ? 0 : O_NOFOLLOW);
  const UniqueFd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) return {{}, errno};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {{}, errno};
  // Checks that set no errno pick one: EINVAL for a non-regular file, EPERM for another owner,
  // EFBIG for too many bytes.
  if (!S_ISREG(st.st_mode)) return {{}, EINVAL};
  if (options.own_user_only && st.st_uid != ::geteuid()) return {{}, EPERM};
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > options.limit) return {{}, EFBIG};
  // The file may grow after fstat; reading one byte past the limit tells.
  ReadBytes read = read_up_to(fd.get(), options.limit + 1);
  if (read.error != 0) return {{}, read.error};
  if (read.bytes.size() > options.limit) return {{}, EFBIG};
  return read;
}

}  // namespace tamboa::platform
