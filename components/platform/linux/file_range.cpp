/*
 * Tells the size of a regular file and reads a limited piece of one, refusing a path that ends in
 * a symbolic link or names another kind of file.
 */
#include "platform/file_range.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tamboa::platform {

std::optional<std::uint64_t> regular_file_size(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

ReadBytes read_file_range(const std::string& path, std::uint64_t offset, std::size_t limit) {
  ReadBytes out;
  if (path.empty() || path.find('\0') != std::string::npos ||
      offset > static_cast<std::uint64_t>(INT64_MAX)) {
    out.error = EINVAL;
    return out;
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. The kind is then checked on the
  // open descriptor, so the file checked is the file read.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    out.error = errno;
    return out;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    out.error = errno;
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.error = EINVAL;
    return out;
  }
  out.bytes.resize(limit);
  ssize_t got = 0;
  do {
    got = ::pread(fd.get(), out.bytes.data(), limit, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    out.error = errno;
    got = 0;
  }
  // A file of 10 bytes read from offset 8 with a limit of 4096 leaves 2; at or past the end the
  // result is empty with no error.
  out.bytes.resize(static_cast<std::size_t>(got));
  return out;
}

}  // namespace tamboa::platform
