#include "bridge/config/secure_file.hpp"

#include "platform/posix_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/files.hpp"

namespace tamboa::config {
namespace {

Error system_error(std::string what, const std::filesystem::path& path, int err = errno) {
  return Error{what + " " + path.string(), std::error_code(err, std::generic_category())};
}

using platform::UniqueFd;

}  // namespace

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (auto ec = platform::write_private_file(path.string(), bytes)) {
    return Error{"cannot write " + path.string(), ec};
  }
  return std::nullopt;
}

Status restrict_to_user(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
  platform::ReadBytes read = platform::read_regular_file(path, {.limit = max_read, .follow_link = true});
  if (read.error == EINVAL) return {std::nullopt, system_error("not a regular file:", path, EINVAL)};
  if (read.error != 0) return {std::nullopt, system_error("cannot read", path, read.error)};
  return {std::move(read.bytes), {}};
}

}  // namespace tamboa::config
