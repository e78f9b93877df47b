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

using platform::UniqueFd;

}  // namespace

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  // The temporary name is unique, so O_EXCL never meets an old file or a link.
  std::filesystem::path temp =
      folder / ("." + path.filename().string() + ".tmp-" + random_hex(8));
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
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
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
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
