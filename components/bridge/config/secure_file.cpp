#include "bridge/config/secure_file.hpp"

#include "platform/posix_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "bridge/config/entropy.hpp"

namespace tamboa::config {
namespace {

Error system_error(std::string what, const std::filesystem::path& path, int err = errno) {
  return Error{what + " " + path.string(), std::error_code(err, std::generic_category())};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // close() reports late write errors, so callers that wrote check it.
  int release_close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  // The temporary name is unique, so O_EXCL never meets an old file or a link.
  std::filesystem::path temp =
      folder / ("." + path.filename().string() + ".tmp-" + random_hex(8));
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return system_error("cannot create", temp);
  auto fail = [&](const char* what) {
    Error err = system_error(what, path);
    ::unlink(temp.c_str());
    return err;
  };
  if (platform::write_all(fd.get(), bytes) != bytes.size()) return fail("cannot write");
  if (::fsync(fd.get()) != 0) return fail("cannot sync");
  if (fd.release_close() != 0) return fail("cannot close");
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace");
  // The new name is only durable once the folder is synced; best effort.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return std::nullopt;
}

Status restrict_to_user(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return system_error("could not restrict to the current user:", path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return system_error("could not restrict to the current user:", path);
  }
  if (!S_ISREG(st.st_mode)) return Error{name + " is not a regular file", {}};
  if (st.st_uid != ::geteuid()) return Error{name + " does not belong to the current user", {}};
  if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) {
    return system_error("could not restrict to the current user:", path);
  }
  return std::nullopt;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return {std::nullopt, system_error("cannot open", path)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {std::nullopt, system_error("cannot read", path)};
  if (!S_ISREG(st.st_mode)) {
    return {std::nullopt, system_error("not a regular file:", path, EINVAL)};
  }
  std::string bytes;
  std::array<char, 8192> buf;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {std::nullopt, system_error("cannot read", path)};
    if (n == 0) break;
    bytes.append(buf.data(), static_cast<std::size_t>(n));
  }
  return {std::move(bytes), {}};
}

}  // namespace tamboa::config
